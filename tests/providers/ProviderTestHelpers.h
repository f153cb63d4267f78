/*
 * Helpers for provider tests: MakeItem builds an item from its keyword's catalogue template and
 * sets the given options on it, and Column reads one column of the item's collected rows as text.
 */
#pragma once

#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "providers/FileCommandProviders.h"
#include "providers/ProcNetDriveProviders.h"

#include <QString>

#include <initializer_list>
#include <utility>

// A catalogue item of `keyword` with the given options, providers registered.
inline TConfigItem MakeItem(const QString &keyword,
                            std::initializer_list<std::pair<const char *, Variant>> options = {})
{
    // The static is set once per program, so the providers are registered before the first
    // template is fetched and never again.
    static const bool registered = [] {
        RegisterProcNetDriveProviders();
        RegisterFileCommandProviders();
        return true;
    }();
    Q_UNUSED(registered);
    TConfigItem item = GetItemTemplate(keyword);
    for (const auto &o : options)
        SetOption(item, QString::fromLatin1(o.first), o.second);
    return item;
}

// Column `col` of every row, as text.
inline QStringList Column(const TConfigItem &item, int col)
{
    QStringList out;
    for (const TVarArray &row : item.RawData.RawValues)
        out << (col < row.size() ? row.at(col).toString() : QStringLiteral("<missing>"));
    return out;
}
