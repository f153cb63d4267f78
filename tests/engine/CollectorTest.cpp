/*
 * Tests the collector side. ItemDue decides from interval, page, background interval, global flag,
 * Active and a CollectNow request whether an item runs. CollectorGetItem hands out a copy only for
 * such items, and MergeCollected carries back only the collected fields. RunThreaded moves a
 * worker through executing, time-out and result, and the running collector thread is then checked
 * end to end, including a stop before a reload. The providers coordinate with the test through the
 * atomics g_calls and g_release.
 */
#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "core/Ticks.h"
#include "engine/Collector.h"
#include "engine/CollectorCallbacks.h"
#include "engine/ProcThread.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QImage>

#include <atomic>
#include <thread>

namespace {

TEST(ItemDue, IntervalsPagesAndBackground)
{
    // Times are in milliseconds. Arguments after page default to no background interval, not
    // global and active.
    auto item = [](int interval, int page, quint64 last, int background = 0, bool global = false, bool active = true) {
        TConfigItem i;
        i.Interval = interval;
        i.Page = page;
        i.ProcLastUpdate = last;
        i.BackgroundInterval = background;
        i.Global = global;
        i.Active = active;
        return i;
    };
    struct Case
    {
        TConfigItem item;
        quint64 now;
        int page;
        bool due;
        const char *why;
    };
    // Due compares the whole seconds of now with last plus interval. At 8999 that is 8 < 5.5+3,
    // but at 9000 it is 9 >= 8.5. Never collected means due. Interval 0 runs once and a negative
    // interval runs when first shown. An item on another page waits for its background interval:
    // 1000 plus 10 s is 11000. Global ignores page and interval, and an inactive item is never
    // due.
    const Case cases[] = {
        {item(3, 1, 5500), 8999, 1, false, "8 < 5.5 + 3"},
        {item(3, 1, 5500), 9000, 1, true, "9 >= 8.5: whole seconds of now"},
        {item(3, 1, 0), 100, 1, true, "never collected"},
        {item(0, 1, 5000), 999999, 1, false, "interval 0: once"},
        {item(-1, 1, 0), 5, 1, true, "negative interval: once, when first shown"},
        {item(1, 2, 0), 5000, 1, false, "other page"},
        {item(1, 2, 1000, 10), 10999, 1, false, "background not yet"},
        {item(1, 2, 1000, 10), 11000, 1, true, "background due"},
        {item(60, 2, 1000, 0, true), 1500, 1, true, "global: always"},
        {item(1, 1, 0, 0, false, false), 5000, 1, false, "inactive"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ItemDue(c.item, c.now, c.page), c.due) << c.why;

    // Asked for by a button: due at once, whatever its page and interval, while active.
    TConfigItem asked = item(0, 2, 5000);
    asked.CollectNow = true;
    EXPECT_TRUE(ItemDue(asked, 6000, 1));
    asked.Active = false;
    EXPECT_FALSE(ItemDue(asked, 6000, 1));
}

void NoOpProvider(PConfigItem) {}

// The copy handed to the collector: only for an item due now, active and with a provider.
TEST(CollectorGetItem, ACopyOnlyWhenTheItemIsToRun)
{
    CurrentPage() = 1;
    auto item = [](bool active, TItemFunction proc, int page, int background = 0) {
        TConfigItem i;
        i.ID = QStringLiteral("TEXT");
        i.Active = active;
        i.Proc = proc;
        i.Page = page;
        i.Interval = 1;
        i.BackgroundInterval = background;
        i.uid = QStringLiteral("u%1").arg(page);
        return i;
    };
    ConfigItems() = {item(true, NoOpProvider, 1), item(true, NoOpProvider, 2), item(false, NoOpProvider, 2, 1),
                   item(true, nullptr, 1)};
    struct Case
    {
        int num;
        bool copied;
        const char *why;
    } cases[] = {
        {0, true, "due on the shown page"},
        {1, false, "another page"},
        {2, false, "due in the background but inactive"},
        {3, false, "no provider"},
        {-1, false, "before the list"},
        {4, false, "past the list"},
    };
    for (const Case &c : cases) {
        const std::optional<TConfigItem> copy = CollectorGetItem(c.num);
        ASSERT_EQ(copy.has_value(), c.copied) << c.why;
        if (copy) {
            EXPECT_EQ(copy->uid, ConfigItems()[c.num].uid) << c.why;
        }
    }
    // An item asked for on another page is handed over once; the request is used up.
    ConfigItems()[1].CollectNow = true;
    EXPECT_TRUE(CollectorGetItem(1).has_value());
    EXPECT_FALSE(ConfigItems()[1].CollectNow);
    EXPECT_FALSE(CollectorGetItem(1).has_value());
    ConfigItems().clear();
}

// Every field of the collected record reaches the shared item, and nothing else of the
// collector's copy does.
TEST(CollectedItem, MergeCarriesEveryCollectedFieldAndNothingElse)
{
    TConfigItem copy;
    copy.RawData.Titles = {QStringLiteral("t")};
    copy.RawData.RawValues = {TVarArray{Variant(QStringLiteral("now"))}};
    copy.RawData.LastRawValues = {TVarArray{Variant(QStringLiteral("before"))}};
    copy.RawData.Text = {QStringLiteral("label")};
    copy.RawData.Results = {QStringLiteral("value")};
    copy.RawData.LastError = QStringLiteral("error");
    copy.RawData.CollectedTime = 45000.5;
    copy.RawData.hMapping = 7;
    copy.Hidden = 2;
    copy.AlarmsDisplay = {TAlarmDisplayRecord{1, 0xff}};
    copy.ColourLeft = 0x010203;
    copy.ColourRight = 0x040506;
    // The aliasing constructor shares ownership with an int while pointing at nothing, so use
    // counts can be checked without a real worker. The int, the copy and the shared item make up
    // the count of 3 below.
    const auto worker = std::make_shared<int>(0); // stands in for a running worker
    copy.ProcThread = std::shared_ptr<TProcThread>(worker, nullptr);
    copy.ProcStartTime = 11;
    copy.ProcEndTime = 12;
    copy.ProcRunTime = 13;
    copy.ProcLastUpdate = 14;
    copy.Image = std::make_shared<const QImage>(3, 2, QImage::Format_RGB32);
    // Fields the collector's copy may hold differently, which stay the shared item's own.
    copy.Desc = QStringLiteral("copy");
    copy.Active = false;
    copy.NoProcess = true;
    copy.Threaded = 5;

    TConfigItem shared;
    shared.Desc = QStringLiteral("shared");
    shared.Active = true;
    MergeCollected(shared, CollectedPart(copy));

    EXPECT_EQ(shared.RawData.Titles, copy.RawData.Titles);
    EXPECT_EQ(shared.RawData.RawValues.size(), 1);
    EXPECT_TRUE(shared.RawData.LastRawValues.isEmpty()) << "the previous values are not kept";
    EXPECT_EQ(shared.RawData.Text, copy.RawData.Text);
    EXPECT_EQ(shared.RawData.Results, copy.RawData.Results);
    EXPECT_EQ(shared.RawData.LastError, copy.RawData.LastError);
    EXPECT_EQ(shared.RawData.CollectedTime, copy.RawData.CollectedTime);
    EXPECT_EQ(shared.RawData.hMapping, 7u);
    EXPECT_EQ(shared.Hidden, 2);
    ASSERT_EQ(shared.AlarmsDisplay.size(), 1);
    EXPECT_EQ(shared.AlarmsDisplay[0].Colour, 0xff);
    EXPECT_EQ(shared.ColourLeft, 0x010203);
    EXPECT_EQ(shared.ColourRight, 0x040506);
    EXPECT_EQ(shared.ProcThread.use_count(), 3) << "the same worker, held by the copy and the shared item";
    EXPECT_EQ(shared.ProcStartTime, 11u);
    EXPECT_EQ(shared.ProcEndTime, 12u);
    EXPECT_EQ(shared.ProcRunTime, 13u);
    EXPECT_EQ(shared.ProcLastUpdate, 14u);
    EXPECT_EQ(shared.Image, copy.Image) << "the picture loaded on the collector thread, swapped in";

    EXPECT_EQ(shared.Desc, QStringLiteral("shared"));
    EXPECT_TRUE(shared.Active);
    EXPECT_FALSE(shared.NoProcess);
    EXPECT_EQ(shared.Threaded, 0);
}

// g_calls counts provider calls across threads, and g_release lets BlockingProvider return.
std::atomic<int> g_calls{0};
std::atomic<bool> g_release{false};

// Writes the running call number as its only value, so the first collection reads 1.
void CountingProvider(PConfigItem item)
{
    ++g_calls;
    SetStringArray(item->RawData.Titles, {QStringLiteral("n")});
    SetDataArray(item->RawData.RawValues, {Variant(qint32(g_calls.load()))}, false);
}

// Polls every 5 ms until g_release is set, so a test decides when the worker finishes.
void BlockingProvider(PConfigItem item)
{
    while (!g_release)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SetStringArray(item->RawData.Titles, {QStringLiteral("n")});
    SetDataArray(item->RawData.RawValues, {Variant(QStringLiteral("done"))}, false);
}

// Lets a test check that a provider that throws merges nothing.
void ThrowingProvider(PConfigItem)
{
    throw std::runtime_error("provider failed");
}

// Starts from the TEXT template, shows its first value under the label "Label", and is active on
// page 1 with a 1 s interval, so it is due when page 1 is shown.
TConfigItem MakeItem(TItemFunction proc, const QString &uid)
{
    TConfigItem item = GetItemTemplate(QStringLiteral("TEXT"));
    item.Proc = proc;
    item.uid = uid;
    item.Display = QStringLiteral("%1");
    item.Desc = QStringLiteral("Label");
    item.Active = true;
    item.Page = 1;
    item.Interval = 1;
    return item;
}

// Processes Qt events between checks so that work posted to this thread's event loop can run. It
// returns false once ms milliseconds pass without the condition holding.
bool WaitFor(const std::function<bool()> &cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Threaded mode 1 with a 1 s time-out: the first call starts the worker and shows the executing
// text under the label. While the worker runs, calls return false. After the time-out a call
// returns true with an error text and sets NoProcess. Once the abandoned worker finishes, the next
// call starts a new one, and the call after that collects "done", drops the worker and clears
// NoProcess.
TEST(RunThreaded, ExecutingTextThenValueThenTimeout)
{
    g_release = false;
    TConfigItem item = MakeItem(BlockingProvider, QStringLiteral("t1"));
    item.Threaded = 1;
    item.ThreadTimeout = 1;
    // First run starts the worker and shows the executing text.
    ASSERT_TRUE(RunThreaded(item));
    EXPECT_TRUE(item.ProcThread != nullptr);
    EXPECT_EQ(item.RawData.Results, TStringArray{TextStrings()->executing});
    EXPECT_EQ(item.RawData.Text, TStringArray{QStringLiteral("Label")});
    // While it runs, nothing is merged.
    EXPECT_FALSE(RunThreaded(item));
    // Past the time-out the worker is given up with an error text.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(RunThreaded(item));
    EXPECT_TRUE(item.RawData.LastError.startsWith(QStringLiteral("thread timeout (elapsed: ")));
    EXPECT_TRUE(item.RawData.LastError.endsWith(QStringLiteral("ms, timeout: 1000ms)")));
    EXPECT_TRUE(item.NoProcess);
    // The abandoned worker still runs: no second worker for the same item.
    const std::shared_ptr<TProcThread> first = item.ProcThread;
    EXPECT_FALSE(RunThreaded(item));
    EXPECT_EQ(item.ProcThread, first);
    // Once it ends, the next run starts a new worker whose result is collected.
    g_release = true;
    ASSERT_TRUE(WaitFor([&] { return first->Finished(); }, 2000));
    ASSERT_TRUE(RunThreaded(item));
    EXPECT_NE(item.ProcThread, first);
    ASSERT_TRUE(WaitFor([&] { return item.ProcThread->Finished(); }, 2000));
    ASSERT_TRUE(RunThreaded(item));
    EXPECT_EQ(item.ProcThread, nullptr);
    EXPECT_FALSE(item.NoProcess);
    ASSERT_EQ(item.RawData.RawValues.size(), 1);
    EXPECT_EQ(item.RawData.RawValues[0][0].toString(), QStringLiteral("done"));
}

// In mode 2 the executing text appears only when Results is empty. g_release is set so each worker
// ends at once, and resetting ProcThread lets the second call start a new worker.
TEST(RunThreaded, ModeTwoShowsExecutingOnlyWithoutALine)
{
    g_release = true;
    TConfigItem item = MakeItem(BlockingProvider, QStringLiteral("t2"));
    item.Threaded = 2;
    item.ThreadTimeout = 20;
    item.RawData.Results = TStringArray{QStringLiteral("old value")};
    ASSERT_TRUE(RunThreaded(item));
    EXPECT_EQ(item.RawData.Results, TStringArray{QStringLiteral("old value")});
    item.ProcThread.reset();
    item.RawData.Results.clear();
    ASSERT_TRUE(RunThreaded(item));
    EXPECT_EQ(item.RawData.Results, TStringArray{TextStrings()->executing});
}

class CollectorTest : public ::testing::Test
{
protected:
    // Stops the collector thread before clearing the list it works on.
    void TearDown() override
    {
        StopCollector();
        ConfigItems().clear();
    }
};

// The IF item evaluates its option "eval 1" against its collected "false" and switches off the
// next item in the same pass, so "skipped" never runs. "counted" is then the only CountingProvider
// call and reads 1. The throwing item keeps ProcLastUpdate 0.
TEST_F(CollectorTest, CollectsMergesAndAppliesIf)
{
    g_calls = 0;
    CurrentPage() = 1;
    ConfigItems().clear();
    TConfigItem ifItem = MakeItem(nullptr, QStringLiteral("if1"));
    ifItem.ID = QStringLiteral("IF");
    ifItem.Proc = [](PConfigItem item) {
        SetStringArray(item->RawData.Titles, {QStringLiteral("r")});
        SetDataArray(item->RawData.RawValues, {Variant(QStringLiteral("false"))}, false);
    };
    SetOption(ifItem, QStringLiteral("eval"), Variant(QStringLiteral("1")));
    ConfigItems() << ifItem << MakeItem(CountingProvider, QStringLiteral("skipped"))
                << MakeItem(CountingProvider, QStringLiteral("counted")) << MakeItem(ThrowingProvider, QStringLiteral("bad"));

    StartCollector(DefaultCollectorCallbacks());
    ASSERT_TRUE(WaitFor([] { return ConfigItems()[2].ProcLastUpdate != 0; }, 5000));
    EXPECT_FALSE(ConfigItems()[1].Active);           // switched off by the IF in the same pass
    EXPECT_EQ(ConfigItems()[1].ProcLastUpdate, 0u);  // and never collected
    EXPECT_EQ(ConfigItems()[2].RawData.Results, TStringArray{QStringLiteral("1")});
    EXPECT_EQ(ConfigItems()[2].RawData.Text, TStringArray{QStringLiteral("Label")});
    EXPECT_TRUE(ConfigItems()[2].RawData.LastRawValues.isEmpty());
    EXPECT_EQ(ConfigItems()[3].ProcLastUpdate, 0u);  // a throwing provider merges nothing
    EXPECT_GT(LastCollectorActivity(), 0u);
}

TEST_F(CollectorTest, StoppedCollectorNeverMergesIntoTheNewList)
{
    g_release = false;
    CurrentPage() = 1;
    ConfigItems().clear();
    ConfigItems() << MakeItem(BlockingProvider, QStringLiteral("slow"));
    StartCollector(DefaultCollectorCallbacks());
    // Let the collector pick the item up and block inside the provider.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QCoreApplication::processEvents();
    StopCollector();
    // A reload replaces the list; the old collector's late merge must not reach it.
    ConfigItems().clear();
    ConfigItems() << MakeItem(CountingProvider, QStringLiteral("new"));
    // The new item is inactive and has interval 0, so any late change to it could only come from
    // the stopped collector.
    ConfigItems()[0].Interval = 0;
    ConfigItems()[0].Active = false;
    g_release = true;
    // A condition that never holds makes this pump events for 500 ms, so a late merge would have
    // time to land.
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(ConfigItems()[0].ProcLastUpdate, 0u);
    EXPECT_TRUE(ConfigItems()[0].RawData.Results.isEmpty());
}

} // namespace
