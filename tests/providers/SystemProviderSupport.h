#pragma once

// Runs the system providers the way the collector does: on a record copied from the
// catalogue, after registration. RunItem runs the registered provider on the live system;
// CollectItem runs a provider's Collect form, pointed at a fixture tree.

#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "platform/FixtureTrees.h"
#include "providers/SystemProviders.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using TItemOptions = std::initializer_list<std::pair<const char *, const char *>>;

// The catalogue's record of `keyword` with the given options.
inline TConfigItem ItemOf(const QString &keyword, TItemOptions options = {})
{
    RegisterSystemProviders();
    TConfigItem item = GetItemTemplate(keyword);
    EXPECT_NE(item.Proc, nullptr) << keyword.toStdString();
    for (const auto &o : options)
        SetOption(item, QString::fromUtf8(o.first), Variant(QString::fromUtf8(o.second)));
    return item;
}

inline TConfigItem RunItem(const QString &keyword, TItemOptions options = {})
{
    TConfigItem item = ItemOf(keyword, options);
    if (item.Proc)
        item.Proc(&item);
    return item;
}

template <typename Collect>
TConfigItem CollectItem(const QString &keyword, Collect &&collect, TItemOptions options = {})
{
    TConfigItem item = ItemOf(keyword, options);
    collect(item);
    return item;
}

// One row's values as the texts a test compares.
inline QStringList RowTexts(const TConfigItem &item, int row = 0)
{
    QStringList texts;
    if (row < item.RawData.RawValues.size()) {
        for (const Variant &v : item.RawData.RawValues[row])
            texts << v.toString(QLocale::c());
    }
    return texts;
}

inline Variant Value(const TConfigItem &item, const char *name, int row = 0)
{
    const qsizetype i = item.RawData.Titles.indexOf(QString::fromLatin1(name));
    if (i < 0 || row >= item.RawData.RawValues.size() || i >= item.RawData.RawValues[row].size())
        return Variant();
    return item.RawData.RawValues[row][i];
}

// Starts the live system's providers afresh (no baselines), and leaves none behind.
class TFreshProviders
{
public:
    TFreshProviders() { StopSystemProviders(); }
    ~TFreshProviders() { StopSystemProviders(); }
    TFreshProviders(const TFreshProviders &) = delete;
    TFreshProviders &operator=(const TFreshProviders &) = delete;
};
