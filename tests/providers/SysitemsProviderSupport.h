#pragma once

// Runs the system providers the way the collector does: on a record copied from the
// catalogue, after registration, with the readers pointed at a fixture tree.

#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "platform/SystemSources.h"
#include "platform/SysitemsFixtures.h"
#include "providers/SystemProviders.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

inline TConfigItem RunItem(const QString &keyword, std::initializer_list<std::pair<const char *, const char *>> options = {})
{
    RegisterSystemProviders();
    TConfigItem item = GetItemTemplate(keyword);
    EXPECT_NE(item.Proc, nullptr) << keyword.toStdString();
    for (const auto &o : options)
        SetOption(item, QString::fromUtf8(o.first), Variant(QString::fromUtf8(o.second)));
    if (item.Proc)
        item.Proc(&item);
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

// Points the providers at a tree and starts them afresh; back to the live system at the end.
class TSourcesGuard
{
public:
    explicit TSourcesGuard(const QString &root, const QString &block = QString())
    {
        TSystemSources s;
        s.Root = root;
        if (!block.isEmpty())
            s.CoreTempBlock = block;
        else
            s.CoreTempBlock = QStringLiteral("/orvane-test-no-such-block");
        SetSystemSources(s);
        StopSystemProviders();
    }
    ~TSourcesGuard()
    {
        SetSystemSources(TSystemSources());
        StopSystemProviders();
    }
};
