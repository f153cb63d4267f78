#pragma once

#include "core/ItemModel.h"

#include <QStringList>

// The catalogue of the 78 item types. GetItemTemplate returns a copy of the record whose
// keyword equals `keyword` without regard to case, with its provider filled in from the
// registered providers; for an unknown keyword a record with every field zero or empty.
TConfigItem GetItemTemplate(const QString &keyword);
bool IsCatalogueKeyword(const QString &keyword);
// Keywords in catalogue order.
QStringList CatalogueKeywords();
// Item types that never have a provider (BOX, BUTTON).
bool CatalogueHasNoProvider(const QString &keyword);

// Providers register themselves before any thread starts (see RegisterProviders in main);
// the registry is read-only afterwards.
void RegisterItemProvider(const QString &keyword, TItemFunction proc);
TItemFunction RegisteredProvider(const QString &keyword);
