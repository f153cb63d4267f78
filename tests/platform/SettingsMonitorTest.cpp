/*
 * Tests TSettingsStore, which reads typed values and lists keys from a dconf database compiled by
 * the fixture, and TSettingsMonitor, which calls back with a watch's id when the settings file
 * changes. The monitor's callback runs off the test thread, so reports are collected under a mutex
 * and the test polls for them with WaitFor. Watch and Unwatch add and remove ids. Stop ends the
 * monitor within a time-out, and the last test checks that it does not hang on a callback that is
 * waiting for the main thread.
 */
#include "core/MainThread.h"
#include "platform/SettingsMonitor.h"
#include "platform/SettingsStore.h"
#include "support/SettingsFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// Polls done about every 5 ms and gives up after ms milliseconds. With serveEvents false, the
// calling thread handles no queued events while it waits.
bool WaitFor(const std::function<bool()> &done, bool serveEvents = true, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        if (serveEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Each thread of this process has one folder under /proc/self/task.
int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A configuration that watches only the fixture's database file.
TSettingsMonitor::TConfig FileOnly(const TSettingsFixture &settings)
{
    TSettingsMonitor::TConfig config;
    config.source = TSettingsMonitor::TSource::File;
    config.settingsFile = settings.DatabaseFile();
    return config;
}

// The ids a monitor reported, in order.
struct TReports
{
    // The callback runs on the monitor's thread while the test reads the list, hence the lock in
    // every method.
    void Add(quint64 id)
    {
        std::lock_guard lock(mutex);
        ids.push_back(id);
    }
    std::vector<quint64> Take()
    {
        std::lock_guard lock(mutex);
        // Empties the list, so the next wait counts only reports that arrive afterwards.
        return std::exchange(ids, {});
    }
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return ids.size();
    }
    std::mutex mutex;
    std::vector<quint64> ids;
};

TEST(SettingsStore, MapsEachTypeToTheKindTheRegistryItemsRead)
{
    TSettingsFixture settings;
    // One key of each value type, plus a subfolder, so that List has a folder entry to return.
    ASSERT_TRUE(settings.CompileText("[t]\ns='x'\nd=-1.25\nb=true\ny=byte 7\nn=int16 -2\nq=uint16 9\ni=-3\nu=uint32 4000000000\n"
                                     "h=handle 1\nx=int64 -4\nt=uint64 5\nay=b'z'\nas=['p']\nv=<'w'>\n[t/sub]\nk=1\n"))
        << "dconf compile failed (dconf-cli installed? scripts/setup)";
    const TSettingsStore store;
    struct
    {
        const char *key;
        TSettingKind kind;
        const char *value;
    } cases[] = {
        {"/t/s", TSettingKind::String, "x"},        {"/t/d", TSettingKind::String, "-1.25"},
        {"/t/b", TSettingKind::Dword, "1"},         {"/t/y", TSettingKind::Dword, "7"},
        {"/t/n", TSettingKind::Dword, "-2"},        {"/t/q", TSettingKind::Dword, "9"},
        {"/t/i", TSettingKind::Dword, "-3"},        {"/t/u", TSettingKind::Dword, "4000000000"},
        {"/t/h", TSettingKind::Dword, "1"},         {"/t/x", TSettingKind::Qword, "-4"},
        {"/t/t", TSettingKind::Qword, "5"},         {"/t/ay", TSettingKind::Binary, ""},
        {"/t/as", TSettingKind::MultiString, ""},   {"/t/v", TSettingKind::Unknown, ""},
    };
    for (const auto &c : cases) {
        const std::optional<TSettingValue> v = store.Read(QString::fromLatin1(c.key));
        ASSERT_TRUE(v.has_value()) << c.key;
        EXPECT_EQ(int(v->Kind), int(c.kind)) << c.key;
        EXPECT_EQ(v->Value.toString(QLocale::c()), QString::fromLatin1(c.value)) << c.key;
    }
    // A binary value keeps its printed form even though Value converts to an empty string.
    EXPECT_EQ(store.Read(QStringLiteral("/t/ay"))->Printed, QStringLiteral("b'z'"));
    EXPECT_FALSE(store.Read(QStringLiteral("/t/missing")).has_value());
    // Keys must start with "/" and must not end with one; a path ending in "/" names a folder.
    EXPECT_FALSE(store.Read(QStringLiteral("/t/")).has_value());
    EXPECT_FALSE(store.Read(QStringLiteral("t/s")).has_value());
    EXPECT_EQ(store.List(QStringLiteral("/")), QStringList({QStringLiteral("t/")}));
    // Fourteen keys plus the "sub/" folder make 15 entries.
    EXPECT_EQ(store.List(QStringLiteral("/t/")).size(), 15);
    // A folder must be given with its trailing "/", otherwise the list is empty.
    EXPECT_TRUE(store.List(QStringLiteral("/t")).isEmpty());
    EXPECT_TRUE(store.List(QStringLiteral("/none/")).isEmpty());
}

TEST(SettingsMonitor, FileReplacementReportsEveryWatchUntilUnwatched)
{
    TSettingsFixture settings;
    ASSERT_TRUE(settings.CompileText("[a]\nb=1\n"));
    TReports reports;
    TSettingsMonitor monitor([&](quint64 id) { reports.Add(id); }, FileOnly(settings));
    monitor.Watch(1, QStringLiteral("/a/"));
    // A watch on a key that is absent from the database is still reported.
    monitor.Watch(2, QStringLiteral("/other/key"));
    // Each watch is reported once when it is in place.
    ASSERT_TRUE(WaitFor([&] { return reports.Count() == 2; }));
    EXPECT_EQ(reports.Take(), std::vector<quint64>({1, 2}));
    EXPECT_EQ(monitor.SourceName(), QStringLiteral("file"));

    // Recompiling replaces the file, and both watches are reported even though only /a/ changed.
    ASSERT_TRUE(settings.CompileText("[a]\nb=2\n"));
    ASSERT_TRUE(WaitFor([&] { return reports.Count() == 2; }));
    EXPECT_EQ(reports.Take(), std::vector<quint64>({1, 2}));

    monitor.Unwatch(2);
    // This watch is never reported, not even when it is set up, which the count of 1 below
    // confirms.
    monitor.Watch(3, QStringLiteral("not a path"));
    ASSERT_TRUE(settings.CompileText("[a]\nb=3\n"));
    ASSERT_TRUE(WaitFor([&] { return reports.Count() == 1; }));
    EXPECT_EQ(reports.Take(), std::vector<quint64>({1}));
    // True means the monitor's thread ended within the default time-out.
    EXPECT_TRUE(monitor.Stop());
}

TEST(SettingsMonitor, SettingsFolderCreatedLaterIsWatched)
{
    TSettingsFixture settings;
    // This folder does not exist when the monitor starts.
    const QString folder = QFileInfo(settings.DatabaseFile()).absolutePath() + QStringLiteral("/later");
    TSettingsMonitor::TConfig config;
    config.source = TSettingsMonitor::TSource::File;
    config.settingsFile = folder + QStringLiteral("/user");
    TReports reports;
    TSettingsMonitor monitor([&](quint64 id) { reports.Add(id); }, config);
    monitor.Watch(7, QStringLiteral("/"));
    ASSERT_TRUE(WaitFor([&] { return reports.Count() == 1; }));
    reports.Take();
    // Creating the folder is reported, and after that the file that is renamed into it is reported
    // as well.
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WaitFor([&] { return reports.Count() >= 1; }));
    reports.Take();
    ASSERT_TRUE(settings.CompileText("[a]\nb=1\n"));
    ASSERT_EQ(std::rename(QFile::encodeName(settings.DatabaseFile()).constData(), QFile::encodeName(config.settingsFile).constData()), 0);
    ASSERT_TRUE(WaitFor([&] { return reports.Count() >= 1; }));
}

TEST(SettingsMonitor, StopDoesNotWaitForACallThatWaitsForTheMainThread)
{
    TSettingsFixture settings;
    ASSERT_TRUE(settings.CompileText("[a]\nb=1\n"));
    // A sanitizer starts a helper thread of its own with the first thread: count after that.
    std::thread([] {}).join();
    const int before = ThreadCount();
    std::atomic<bool> entered{false};
    std::atomic<int> ran{0};
    auto monitor = std::make_unique<TSettingsMonitor>(
        [&](quint64) {
            entered = true;
            RunOnMainThread([&] { ++ran; });
        },
        FileOnly(settings));
    monitor->Watch(1, QStringLiteral("/a/"));
    // The report waits for this thread, which does not serve its events meanwhile.
    ASSERT_TRUE(WaitFor([&] { return entered.load(); }, false));
    QElapsedTimer t;
    t.start();
    // Stop gives up instead of waiting the full 60 s for the blocked call.
    EXPECT_FALSE(monitor->Stop(60000));
    EXPECT_LT(t.elapsed(), 30000);
    // Destroys the monitor while its callback is still blocked on the main thread.
    monitor.reset();
    // The waiting call runs once events are served; the thread then ends, calling nothing more.
    ASSERT_TRUE(WaitFor([&] { return ran == 1 && ThreadCount() <= before; })) << ThreadCount() << " threads, " << before << " before";
    ASSERT_TRUE(settings.CompileText("[a]\nb=2\n"));
    QCoreApplication::processEvents();
    // Still 1: the change after destruction reaches no callback.
    EXPECT_EQ(ran, 1);
}

} // namespace
