#pragma once

#include "core/ItemModel.h"
#include "core/Logging.h"
#include "engine/CollectedItem.h"
#include "engine/ItemOutputs.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The four main-thread callbacks of a collector. GetItem gives a private copy of item `num`
// when it is due, nothing otherwise; SetItem merges what a collection of it produced.
struct TCollectorCallbacks
{
    std::function<void(int &itemCount)> GetItemCount;
    std::function<std::optional<TConfigItem>(int num)> GetItem;
    std::function<void(int num, const TCollectedItem &collected)> SetItem;
    std::function<void(int num, const QString &method, const QString &info, TLogLevel level)> WriteLog;
};

// The collector thread: about once a second it asks the main thread for each item in turn,
// runs the due ones on its private copy and hands the results back. Every hand-off carries
// the collector's generation; a stopped collector's late calls do nothing.
class TCollector : public std::enable_shared_from_this<TCollector>
{
public:
    // `outputs` (may be null) gets each processed item's shared data and CSV lines.
    TCollector(const TCollectorCallbacks &callbacks, quint64 generation, TItemOutputs *outputs = nullptr);

    void Start();
    // Asks the thread to end after its current item; never waits.
    void Terminate();

    // One collection of `item` (provider and processing); true when it should be merged.
    static bool RunItem(TConfigItem &item, const std::function<void(const QString &, TLogLevel)> &log,
                        TItemOutputs *outputs = nullptr);

private:
    void Execute();
    bool CallMain(const std::function<void()> &fn);
    void Log(int num, const QString &method, const QString &info, TLogLevel level);

    TCollectorCallbacks m_callbacks;
    const quint64 m_generation;
    TItemOutputs *const m_outputs;
    int ItemCount = 0;
    int ItemNum = -1;
    TConfigItem Item;
    std::atomic<bool> m_terminated{false};
    std::mutex m_waitMutex;
    std::condition_variable FTerminationEvent;
};

// The one collector of the process (none when stopped). Main thread only.
void StartCollector(const TCollectorCallbacks &callbacks, TItemOutputs *outputs = nullptr);
void StopCollector();
// At exit: stop without waiting; the process ends right after.
void KillCollector();
bool CollectorRunning();

// Runs a threaded item: starts, polls or abandons its worker (see the "thread" option).
bool RunThreaded(TConfigItem &item);
