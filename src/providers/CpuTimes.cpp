#include "providers/CpuProviders.h"

#include "core/Logging.h"
#include "providers/CoreUsage.h"
#include "core/OptionStore.h"
#include "core/Ticks.h"
#include "platform/SystemPerformance.h"
#include "platform/SystemSources.h"

#include <memory>
#include <mutex>

namespace {

const QString MethodName = QStringLiteral("GetCpuTimes");

// The CPU item's process-wide state: its baseline and the counters' reader, which keeps the
// context-switch baseline. Held locked for one provider call.
struct TCpuTimesState
{
    std::mutex Mutex;
    QString Root;
    TCpuLoadBaseline Baseline;
    std::unique_ptr<TSystemPerformanceReader> Performance;
};

TCpuTimesState &CpuTimesState()
{
    static TCpuTimesState state;
    return state;
}

// Points the state at `root`, afresh when the root changed. Called with the state locked.
void UseRootLocked(TCpuTimesState &state, const QString &root)
{
    if (state.Performance && state.Root == root)
        return;
    state.Root = root;
    state.Baseline.Reset();
    state.Performance = std::make_unique<TSystemPerformanceReader>(root);
}

} // namespace

void TCpuLoadBaseline::Start(const TCpuTimes &times)
{
    if (m_have)
        return;
    m_last = times;
    m_have = true;
    m_measured = false;
}

bool TCpuLoadBaseline::Sample(const TCpuTimes &times, quint64 minWindow, double &cpu, double &kernel)
{
    cpu = kernel = 0;
    if (!m_have) {
        Start(times);
        return false;
    }
    const quint64 idle = times.IdleAll(), kern = times.KernelAll(), user = times.UserAll();
    const quint64 lastIdle = m_last.IdleAll(), lastKern = m_last.KernelAll(), lastUser = m_last.UserAll();
    if (idle < lastIdle || kern < lastKern || user < lastUser) {
        WriteLog(QStringLiteral("_GetCpuTimes"), QStringLiteral("Processor times went backwards; sample skipped"), logError);
        cpu = m_cpu;
        kernel = m_kernel;
        return m_measured;
    }
    const double idleDelta = double(idle - lastIdle);
    const double kernelDelta = double(kern - lastKern);
    const double total = kernelDelta + double(user - lastUser);
    if (total < double(qMax<quint64>(minWindow, 1))) {
        cpu = m_cpu;
        kernel = m_kernel;
        return m_measured;
    }
    m_last = times;
    cpu = m_cpu = (total - idleDelta) * 100.0 / total;
    kernel = m_kernel = (kernelDelta - idleDelta) * 100.0 / total;
    m_measured = true;
    return true;
}

void GetCpuTimes(PConfigItem pItem)
{
    WriteLog(MethodName, QString(), logDebug);
    const QString root = SystemSources().Root;
    TCpuTimesState &state = CpuTimesState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    UseRootLocked(state, root);

    TCpuStat stat;
    QString error;
    if (!TCpuStatReader(root).Read(stat, &error)) {
        WriteLog(MethodName, error, logError);
        pItem->RawData.LastError = error;
        return;
    }
    // The load comes from this sample whatever happens to the other counters.
    TSystemPerformance perf;
    if (!state.Performance->Read(stat, TickCount64(), perf, &error))
        WriteLog(MethodName, error, logError);
    double cpu = 0, kernel = 0;
    // Until a window worth measuring has passed the item has no values (its no-result
    // text), rather than a 0 or the average since the system started.
    if (!state.Baseline.Sample(stat.Total, MinShareWindowTicks * quint64(qMax<qsizetype>(stat.Cpus.size(), 1)), cpu, kernel))
        return;
    WriteLog(QStringLiteral("_GetCpuTimes"), QStringLiteral(" : ") + QString::number(cpu), logData);

    SetStringArray(pItem->RawData.Titles,
                   {QStringLiteral("cpu"), QStringLiteral("kernel"), QStringLiteral("queue"), QStringLiteral("processes"),
                    QStringLiteral("threads"), QStringLiteral("systemcallspersec"), QStringLiteral("contextswitchespersec"),
                    QStringLiteral("exceptiondispatchespersec")});
    // Facts without a value, and the two counters Linux does not keep (system calls and
    // exception dispatches), are null: the template shows the null-result text for them.
    const auto fact = [](const std::optional<double> &v) { return v ? Variant(*v) : Variant::null(); };
    SetDataArray(pItem->RawData.RawValues,
                 {Variant(cpu), Variant(kernel), fact(perf.ProcessorQueueLength), fact(perf.Processes),
                  fact(perf.Threads), Variant::null(), fact(perf.ContextSwitchesPerSec), Variant::null()},
                 false);
}

void StartCpuProviders()
{
    const QString root = SystemSources().Root;
    {
        TCpuTimesState &state = CpuTimesState();
        std::lock_guard<std::mutex> lock(state.Mutex);
        UseRootLocked(state, root);
        if (!state.Baseline.Started()) {
            TCpuStat stat;
            QString error;
            if (TCpuStatReader(root).Read(stat, &error)) {
                state.Baseline.Start(stat.Total);
                TSystemPerformance perf; // starts the context-switch baseline
                state.Performance->Read(stat, TickCount64(), perf);
            } else {
                // The first CPU item's sample becomes the baseline instead.
                WriteLog(QStringLiteral("StartCpuProviders"), error, logError);
            }
        }
    }
    CoreUsage().Count(); // starting the sampler takes its per-processor baseline
}

void StopCpuProviders()
{
    {
        TCpuTimesState &state = CpuTimesState();
        std::lock_guard<std::mutex> lock(state.Mutex);
        state.Baseline.Reset();
        state.Performance.reset();
        state.Root.clear();
    }
    CoreUsage().Stop();
}
