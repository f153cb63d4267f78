#pragma once

#include "core/ItemModel.h"

#include <QStringList>

// The catalogue of the 78 item types. GetItemTemplate returns a copy of the record whose
// keyword equals `keyword` without regard to case, with its provider filled in from the
// registered providers; for an unknown keyword a record with every field zero or empty.
TConfigItem GetItemTemplate(const QString &keyword);
// Keywords in catalogue order.
QStringList CatalogueKeywords();
// Item types that never have a provider (BOX, BUTTON).
bool CatalogueHasNoProvider(const QString &keyword);

// Providers register themselves before any thread starts (see RegisterAllProviders); the
// registry is read-only afterwards. `logName` is the routine name the provider logs under.
void RegisterItemProvider(const QString &keyword, TItemFunction proc, const QString &logName);
TItemFunction RegisteredProvider(const QString &keyword);

// Runs the item's provider under the one error policy of providers: an exception that leaves a
// registered provider is logged at error level under the provider's log name and its message
// becomes the item's LastError; the collection counts as done. A provider that wants to say
// how far it came nests the exception (std::throw_with_nested): its own message goes into
// LastError, the log names the original exception. A provider that is not the registered one
// of the item's keyword (set by hand) runs unguarded; its exceptions reach the caller.
void RunItemProvider(TConfigItem &item);
