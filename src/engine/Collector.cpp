#include "engine/Collector.h"

#include "config/Options.h"
#include "core/MainThread.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "core/Ticks.h"
#include "core/WorkStop.h"
#include "engine/CollectorCallbacks.h"
#include "engine/ProcThread.h"
#include "engine/Processing.h"

#include <thread>

namespace {

std::shared_ptr<TCollector> g_collector;
std::atomic<quint64> g_activeGeneration{0};
quint64 g_lastGeneration = 0;

} // namespace

TCollector::TCollector(const TCollectorCallbacks &callbacks, quint64 generation, TItemOutputs *outputs)
    : m_callbacks(callbacks), m_generation(generation), m_outputs(outputs)
{
}

void TCollector::Start()
{
    std::thread([self = shared_from_this()] { self->Execute(); }).detach();
}

void TCollector::Terminate()
{
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_terminated = true;
    }
    FTerminationEvent.notify_all();
}

bool TCollector::CallMain(const std::function<void()> &fn)
{
    bool ran = false;
    RunOnMainThread([&] {
        if (m_terminated || m_generation != g_activeGeneration.load())
            return;
        fn();
        ran = true;
    });
    return ran;
}

void TCollector::Log(int num, const QString &method, const QString &info, TLogLevel level)
{
    Q_UNUSED(num);
    // Logging is thread-safe, so the collector writes directly instead of through the main
    // thread; the item copy supplies the uid prefix.
    QString text = info;
    if (num >= 0)
        text = QStringLiteral("uid:") + Item.uid + QStringLiteral(" - ") + info;
    if (m_callbacks.WriteLog)
        m_callbacks.WriteLog(num, method, text, level);
    else
        ::WriteLog(method, text, level);
}

void TCollector::Execute()
{
    // A provider that waits (a command) gives up once this collector is stopped or replaced.
    const TWorkStopScope stop([this] { return m_terminated.load() || m_generation != g_activeGeneration.load(); });
    Log(-1, QStringLiteral("Execute"), QStringLiteral("Started"), logCollector);
    while (!m_terminated) {
        const quint64 start = TickCount64();
        // One hand-off per collected item: it merges what the item before produced, then asks
        // for the items after it in turn until one is due. The main thread still decides each
        // item's turn after every earlier merge (an IF item governs the items below it), and
        // an idle pass costs one wake-up of the main thread instead of one per item.
        ItemCount = 0;
        ItemNum = -1;
        bool counted = false;
        std::optional<TCollectedItem> collected;
        while (!m_terminated && !ApplicationTerminating()) {
            const int merge = ItemNum;
            Item = TConfigItem{}; // what it held is in `collected`
            std::optional<TConfigItem> due;
            const bool handedOver = CallMain([&] {
                if (collected)
                    m_callbacks.SetItem(merge, *collected);
                if (!counted) {
                    m_callbacks.GetItemCount(ItemCount);
                    counted = true;
                }
                for (int num = merge + 1; num < ItemCount; ++num) {
                    due = m_callbacks.GetItem(num);
                    if (due) {
                        ItemNum = num;
                        break;
                    }
                }
            });
            collected.reset();
            if (!handedOver || !due)
                break;
            Item = std::move(*due);
            const bool ok = RunItem(Item, [&](const QString &info, TLogLevel level) {
                Log(ItemNum, QStringLiteral("Execute"), info, level);
            }, m_outputs);
            if (ok)
                collected = CollectedPart(Item);
        }
        ItemNum = -1;
        Item = TConfigItem{};
        const quint64 elapsed = TickCount64() - start;
        if (elapsed < 1000 && !m_terminated) {
            std::unique_lock<std::mutex> lock(m_waitMutex);
            FTerminationEvent.wait_for(lock, std::chrono::milliseconds(1000 - elapsed),
                                       [this] { return m_terminated.load(); });
        }
    }
}

bool TCollector::RunItem(TConfigItem &item, const std::function<void(const QString &, TLogLevel)> &log,
                         TItemOutputs *outputs)
{
    if (!item.Proc)
        return false;
    bool ok;
    if (item.Threaded <= 0) {
        item.ProcStartTime = TickCount64();
        item.ProcEndTime = 0;
        ok = DoProc(item);
        item.ProcEndTime = TickCount64();
        item.ProcLastUpdate = item.ProcEndTime;
        item.ProcRunTime = item.ProcEndTime - item.ProcStartTime;
    } else {
        ok = RunThreaded(item);
    }
    const QString id = item.ID.toUpper();
    if (id != QLatin1String("SET") && id != QLatin1String("IF") && id != QLatin1String("TEXT"))
        log(QStringLiteral(" (time: %1ms)").arg(item.ProcRunTime), logTiming);
    if (ok) {
        ok = ProcessData(item, outputs);
        if (outputs && GetOption(item, QStringLiteral("share-data"), Variant(Options()->shareData)).toBool())
            outputs->PublishSharedData(item);
    }
    return ok;
}

bool RunThreaded(TConfigItem &item)
{
    item.NoProcess = true;
    const quint64 now = TickCount64();
    std::shared_ptr<TProcThread> worker = item.ProcThread;
    if (worker && worker->Abandoned()) {
        // An abandoned worker still running blocks a second one for the same item.
        if (!worker->Finished())
            return false;
        item.ProcThread.reset();
        worker.reset();
    }
    if (!worker) {
        item.ProcStartTime = now;
        item.ProcEndTime = 0;
        item.ProcRunTime = 0;
        item.ProcThread = TProcThread::Start(item);
        if (item.Hidden == 0 && (item.Threaded == 1 || (item.Threaded == 2 && item.RawData.Results.isEmpty()))) {
            item.RawData.Results = TStringArray{TextStrings()->executing};
            item.RawData.Text = TStringArray{item.Desc};
        }
        return true;
    }
    const quint64 elapsed = now - item.ProcStartTime;
    if (worker->Finished()) {
        const std::shared_ptr<TProcThread> keep = worker;
        item = worker->TakeItem();
        item.ProcThread.reset();
        item.ProcEndTime = now;
        item.ProcRunTime = now - item.ProcStartTime;
        item.ProcLastUpdate = now;
        item.NoProcess = false;
        return true;
    }
    if (elapsed > item.ThreadTimeout * 1000) {
        worker->Abandon();
        item.ProcEndTime = now;
        item.ProcRunTime = now - item.ProcStartTime;
        item.ProcLastUpdate = now;
        item.RawData.LastError = QStringLiteral("thread timeout (elapsed: %1ms, timeout: %2ms)")
                                     .arg(elapsed)
                                     .arg(item.ThreadTimeout * 1000);
        item.NoProcess = true;
        // The lines of the abandoned run mean nothing now ("executing" included): the row falls
        // back to the no-result text until a later run succeeds.
        item.RawData.Results.clear();
        item.RawData.Text.clear();
        return true;
    }
    return false;
}

void StartCollector(const TCollectorCallbacks &callbacks, TItemOutputs *outputs)
{
    if (g_collector)
        return;
    TouchCollectorActivity();
    const quint64 generation = ++g_lastGeneration;
    g_activeGeneration = generation;
    g_collector = std::make_shared<TCollector>(callbacks, generation, outputs);
    try {
        g_collector->Start();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("StartCollector"), QString(), e, logError);
        g_collector.reset();
        g_activeGeneration = 0;
    }
}

void StopCollector()
{
    if (!g_collector)
        return;
    g_activeGeneration = 0;
    g_collector->Terminate();
    g_collector.reset();
}

void KillCollector()
{
    StopCollector();
}

bool CollectorRunning()
{
    return g_collector != nullptr;
}
