/*
 * Tests REGISTRY watches over a compiled settings file. The fixture compiles a keyfile and points
 * the watch monitor at that file. Each test fills ConfigItems, calls EnableRegistryWatches and
 * reads results through GetRegistryWatch by way of Shown. Changes are made by rewriting the file
 * and polling with WaitFor, which pumps the event loop so that results handed to the main thread
 * can arrive. TearDown stops the watches and clears the items and user variables, so each test
 * starts with none.
 */
#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "engine/UserVariables.h"
#include "providers/RegWatch.h"
#include "providers/RegistryProviders.h"
#include "support/SettingsFixture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Polls done until it is true or ms milliseconds have passed, and returns false on time-out. Each
// round processes events for up to 20 ms and then sleeps 5 ms.
bool WaitFor(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Counts this process's threads as the entries of /proc/self/task, which holds one directory per
// thread.
int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Builds an active REGISTRY item. crc becomes Crc32, by which the user-variable test expects the
// watch to be found. tree stays "0" unless a test passes "1".
TConfigItem RegistryItem(const QString &label, const QString &key, quint32 crc, const QString &tree = QStringLiteral("0"))
{
    TConfigItem item = GetItemTemplate(QStringLiteral("REGISTRY"));
    item.Active = true;
    item.Crc32 = crc;
    SetOption(item, QStringLiteral("text"), Variant(label));
    SetOption(item, QStringLiteral("key"), Variant(key));
    SetOption(item, QStringLiteral("tree"), Variant(tree));
    return item;
}

// What the REGISTRY provider shows for an item: "data @ time", or nothing.
QString Shown(const TConfigItem &of)
{
    // Works on a copy, so the item in ConfigItems is not changed. An item with no rows gives an
    // empty string.
    TConfigItem item = of;
    GetRegistryWatch(&item);
    if (item.RawData.RawValues.isEmpty())
        return QString();
    return item.RawData.RawValues.at(0).value(0).toString() + QStringLiteral(" @ ") + item.RawData.RawValues.at(0).value(1).toString();
}

QString Data(const TConfigItem &item)
{
    // Keeps only the text before " @ ", for example "One" from "One @ <time>".
    return Shown(item).section(QStringLiteral(" @ "), 0, 0);
}

// REGISTRY items over a compiled settings file that the tests replace, the way the settings
// service does; the watches learn of it through the file (no bus).
class RegistryWatches : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRegistryProviders();
        ASSERT_TRUE(Write("[org/gnome/desktop/interface]\ngtk-theme='One'\nfont-name='Sans 10'\n"
                          "[org/gnome/desktop/interface/sub]\ndepth=1\n[org/other]\nx='x'\n"));
        // The monitor reads the compiled database file itself; the first test waits for its source
        // to report "file".
        TSettingsMonitor::TConfig config;
        config.source = TSettingsMonitor::TSource::File;
        config.settingsFile = settings.DatabaseFile();
        RegWatchItems().SetMonitorConfig(config);
    }
    void TearDown() override
    {
        // Stops the watches first, then empties the item list and the user variables.
        StopRegistryWatches();
        ConfigItems().clear();
        ClearUserVariables();
    }
    // Replaces the settings file with the compiled keyfile text; returns false if compiling fails.
    bool Write(const QByteArray &keyfile) { return settings.CompileText(keyfile); }

    TSettingsFixture settings;
};

TEST_F(RegistryWatches, ValueIsShownAndFollowsChangesButNotWritesElsewhere)
{
    // The first key mixes case in its root and its leaf. GetKey later shows the root in lower case
    // and the rest as written.
    ConfigItems() = {RegistryItem(QStringLiteral("Theme"), QStringLiteral("HKEY_CURRENT_USER\\org\\gnome\\desktop\\interface\\GTK-theme"), 11),
                     RegistryItem(QStringLiteral("Other"), QStringLiteral("hkey_local_machine\\org\\other\\x"), 12)};
    EnableRegistryWatches();
    ASSERT_EQ(RegWatchItems().Count(), 2);
    // Waits for the monitor to report its file source before any file is written.
    EXPECT_TRUE(WaitFor([] { return RegWatchItems().MonitorSource() == QLatin1String("file"); }));
    // Read at once when the watch starts.
    EXPECT_EQ(Data(ConfigItems()[0]), QStringLiteral("One"));
    EXPECT_FALSE(Shown(ConfigItems()[0]).section(QStringLiteral(" @ "), 1).isEmpty());
    EXPECT_EQ(RegWatchItems().GetItem(0)->GetKey(), QStringLiteral("hkey_current_user\\org\\gnome\\desktop\\interface\\GTK-theme"));
    const TDateTime firstTime = RegWatchItems().GetItem(0)->FLastItemTime;

    // The file changes for another key: the theme's watch re-reads, finds the same value and
    // keeps its time.
    ASSERT_TRUE(Write("[org/gnome/desktop/interface]\ngtk-theme='One'\nfont-name='Sans 10'\n[org/other]\nx='y'\n"));
    // Waiting on the other item's new value shows the write was seen; only then is the theme's
    // time compared.
    ASSERT_TRUE(WaitFor([] { return Data(ConfigItems()[1]) == QLatin1String("y"); }));
    EXPECT_EQ(RegWatchItems().GetItem(0)->FLastItemTime, firstTime);

    ASSERT_TRUE(Write("[org/gnome/desktop/interface]\ngtk-theme='Two'\n[org/other]\nx='y'\n"));
    ASSERT_TRUE(WaitFor([] { return Data(ConfigItems()[0]) == QLatin1String("Two"); })) << Shown(ConfigItems()[0]).toStdString();
    // A changed value gives a later FLastItemTime than the one read at start.
    EXPECT_GT(RegWatchItems().GetItem(0)->FLastItemTime, firstTime);

    // A value that goes away shows nothing; types the items do not read show "unknown".
    ASSERT_TRUE(Write("[org/other]\nx=['a']\n"));
    ASSERT_TRUE(WaitFor([] { return Data(ConfigItems()[1]) == TextStrings()->unknown; }));
    EXPECT_TRUE(WaitFor([] { return Shown(ConfigItems()[0]).isEmpty(); })) << Shown(ConfigItems()[0]).toStdString();
}

TEST_F(RegistryWatches, RootsAndMissingKeys)
{
    ConfigItems() = {RegistryItem(QStringLiteral("Short"), QStringLiteral("hkcu\\org\\other\\x"), 21),
                     RegistryItem(QStringLiteral("NoSource"), QStringLiteral("hkey_users\\org\\other\\x"), 22),
                     RegistryItem(QStringLiteral("Missing"), QStringLiteral("hkey_current_user\\org\\none\\x"), 23),
                     RegistryItem(QStringLiteral("Key"), QStringLiteral("hkey_current_user\\org\\other"), 24)};
    TConfigItem hidden = RegistryItem(QStringLiteral("Hidden"), QStringLiteral("hkey_current_user\\org\\none\\y"), 25);
    hidden.HideNoResult = true;
    TConfigItem inactive = RegistryItem(QStringLiteral("Inactive"), QStringLiteral("hkey_current_user\\org\\other\\x"), 26);
    inactive.Active = false;
    ConfigItems() << hidden << inactive;
    EnableRegistryWatches();
    // There are six items but five watches: the inactive item gets none.
    ASSERT_EQ(RegWatchItems().Count(), 5);
    // Only the long root names start a watch.
    EXPECT_EQ(Shown(ConfigItems()[0]), QStringLiteral("<error> @ "));
    // The short root gives an error cell with an empty time, and that watch counts as updated.
    EXPECT_TRUE(RegWatchItems().GetItem(0)->FUpdated);
    EXPECT_EQ(Shown(ConfigItems()[1]), QString());
    EXPECT_EQ(Shown(ConfigItems()[2]), QString());
    // A watched key stores no value.
    EXPECT_EQ(Shown(ConfigItems()[3]), QString());
    // The HideNoResult item, whose value is missing, ends with Hidden set to 2.
    EXPECT_EQ(ConfigItems()[4].Hidden, 2);
    EXPECT_EQ(Shown(ConfigItems()[5]), QString());
}

TEST_F(RegistryWatches, KeyWatchCountsChangesBelowItOnlyWithTree)
{
    // Both items watch the same key; only the second has tree set to "1".
    ConfigItems() = {RegistryItem(QStringLiteral("Flat"), QStringLiteral("hkey_current_user\\org\\gnome\\desktop\\interface"), 31),
                     RegistryItem(QStringLiteral("Tree"), QStringLiteral("hkey_current_user\\org\\gnome\\desktop\\interface"), 32, QStringLiteral("1"))};
    EnableRegistryWatches();
    ASSERT_EQ(RegWatchItems().Count(), 2);
    // Neither watch counts as updated right after starting.
    EXPECT_FALSE(RegWatchItems().GetItem(0)->FUpdated);
    EXPECT_FALSE(RegWatchItems().GetItem(1)->FUpdated);
    // Only depth in the subkey changes, so the tree watch updates and the flat one does not.
    ASSERT_TRUE(Write("[org/gnome/desktop/interface]\ngtk-theme='One'\nfont-name='Sans 10'\n"
                      "[org/gnome/desktop/interface/sub]\ndepth=2\n[org/other]\nx='x'\n"));
    ASSERT_TRUE(WaitFor([] { return RegWatchItems().GetItem(1)->FUpdated; }));
    EXPECT_FALSE(RegWatchItems().GetItem(0)->FUpdated);
    // Now font-name changes, a value directly in the key, which the flat watch does see.
    ASSERT_TRUE(Write("[org/gnome/desktop/interface]\ngtk-theme='One'\nfont-name='Sans 11'\n"
                      "[org/gnome/desktop/interface/sub]\ndepth=2\n[org/other]\nx='x'\n"));
    ASSERT_TRUE(WaitFor([] { return RegWatchItems().GetItem(0)->FUpdated; }));
}

TEST_F(RegistryWatches, KeyWithUserVariablesFindsItsWatchAndFollowsANewKey)
{
    SetUserVariable(QStringLiteral("leaf"), Variant(QStringLiteral("gtk-theme")));
    // %leaf% in the key expands from the user variable to gtk-theme.
    ConfigItems() = {RegistryItem(QStringLiteral("Var"), QStringLiteral("hkey_current_user\\org\\gnome\\desktop\\interface\\%leaf%"), 41)};
    EnableRegistryWatches();
    // Found by the item's checksum, not by the unexpanded key text.
    EXPECT_EQ(Data(ConfigItems()[0]), QStringLiteral("One"));

    SetUserVariable(QStringLiteral("leaf"), Variant(QStringLiteral("font-name")));
    // Refreshing re-expands the key with the new variable and reads the new value at once.
    RefreshRegistryWatchKeys();
    EXPECT_EQ(RegWatchItems().GetItem(0)->GetKey(), QStringLiteral("hkey_current_user\\org\\gnome\\desktop\\interface\\font-name"));
    EXPECT_EQ(Data(ConfigItems()[0]), QStringLiteral("Sans 10"));
    // The new key is watched; the old one no longer counts.
    ASSERT_TRUE(Write("[org/gnome/desktop/interface]\ngtk-theme='Changed'\nfont-name='Sans 12'\n"));
    ASSERT_TRUE(WaitFor([] { return Data(ConfigItems()[0]) == QLatin1String("Sans 12"); })) << Shown(ConfigItems()[0]).toStdString();

    // A new key naming no root shows the error; the same key again changes nothing.
    SetUserVariable(QStringLiteral("leaf"), Variant(QStringLiteral("font-name")));
    RefreshRegistryWatchKeys();
    EXPECT_EQ(Data(ConfigItems()[0]), QStringLiteral("Sans 12"));
    // After expansion this key is "nowhere\font-name", which names no root.
    SetOption(ConfigItems()[0], QStringLiteral("key"), Variant(QStringLiteral("nowhere\\%leaf%")));
    RefreshRegistryWatchKeys();
    EXPECT_EQ(Data(ConfigItems()[0]), QStringLiteral("<error>"));
}

TEST_F(RegistryWatches, ReloadsNeitherHangNorLeaveThreads)
{
    ConfigItems() = {RegistryItem(QStringLiteral("Theme"), QStringLiteral("hkey_current_user\\org\\gnome\\desktop\\interface\\gtk-theme"), 51)};
    EnableRegistryWatches();
    // Waits until the monitor reports a source, so the thread baseline includes it.
    ASSERT_TRUE(WaitFor([] { return !RegWatchItems().MonitorSource().isEmpty(); }));
    // The baseline counts the monitor's thread; the last check expects one fewer after
    // StopRegistryWatches.
    const int running = ThreadCount();
    for (int i = 0; i < 20; ++i) {
        // A change is on its way to the main thread while the watches are rebuilt: the
        // monitor waits in the hand-off, and the rebuild must not wait for it.
        ASSERT_TRUE(Write(QByteArray("[org/gnome/desktop/interface]\ngtk-theme='T") + QByteArray::number(i) + "'\n"));
        // Every third round sleeps 30 ms, so some rebuilds come well after their write and the
        // others follow it at once.
        QThread::msleep(i % 3 == 0 ? 30 : 0);
        EnableRegistryWatches();
    }
    // Events are pumped inside the check as well; the count must fall back to the baseline,
    // meaning the rebuilds left no extra threads.
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::processEvents();
        return ThreadCount() <= running;
    })) << ThreadCount() << " threads, " << running << " with one monitor";
    // The last write, T19, is what the item must finally show.
    EXPECT_TRUE(WaitFor([] { return Data(ConfigItems()[0]) == QLatin1String("T19"); }));
    StopRegistryWatches();
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= running - 1; })) << ThreadCount();
}

} // namespace
