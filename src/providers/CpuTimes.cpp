#include "providers/CpuProviders.h"

#include "core/Logging.h"
#include "providers/CoreUsage.h"
#include "core/OptionStore.h"
#include "core/Ticks.h"

namespace {

const QString MethodName = QStringLiteral("GetCpuTimes");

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

TCpuLoad::TCpuLoad(const QString &root) : m_stat(root), m_root(root) {}

void TCpuLoad::Collect(TConfigItem &item)
{
    WriteLog(MethodName, QString(), logDebug);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_performance)
        m_performance = std::make_unique<TSystemPerformanceReader>(m_root);

    TCpuStat stat;
    QString error;
    if (!m_stat.Read(stat, &error)) {
        WriteLog(MethodName, error, logError);
        item.RawData.LastError = error;
        return;
    }
    // The load comes from this sample whatever happens to the other counters.
    TSystemPerformance perf;
    if (!m_performance->Read(stat, TickCount64(), perf, &error))
        WriteLog(MethodName, error, logError);
    double cpu = 0, kernel = 0;
    // Until a window worth measuring has passed the item has no values (its no-result
    // text), rather than a 0 or the average since the system started.
    if (!m_baseline.Sample(stat.Total, MinShareWindowTicks * quint64(qMax<qsizetype>(stat.Cpus.size(), 1)), cpu, kernel))
        return;
    WriteLog(QStringLiteral("_GetCpuTimes"), QStringLiteral(" : ") + QString::number(cpu), logData);

    SetStringArray(item.RawData.Titles,
                   {QStringLiteral("cpu"), QStringLiteral("kernel"), QStringLiteral("queue"), QStringLiteral("processes"),
                    QStringLiteral("threads"), QStringLiteral("systemcallspersec"), QStringLiteral("contextswitchespersec"),
                    QStringLiteral("exceptiondispatchespersec")});
    // Facts without a value, and the two counters Linux does not keep (system calls and
    // exception dispatches), are null: the template shows the null-result text for them.
    const auto fact = [](const std::optional<double> &v) { return v ? Variant(*v) : Variant::null(); };
    SetDataArray(item.RawData.RawValues,
                 {Variant(cpu), Variant(kernel), fact(perf.ProcessorQueueLength), fact(perf.Processes),
                  fact(perf.Threads), Variant::null(), fact(perf.ContextSwitchesPerSec), Variant::null()},
                 false);
}

void TCpuLoad::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_performance)
        m_performance = std::make_unique<TSystemPerformanceReader>(m_root);
    if (m_baseline.Started())
        return;
    TCpuStat stat;
    QString error;
    if (m_stat.Read(stat, &error)) {
        m_baseline.Start(stat.Total);
        TSystemPerformance perf; // starts the context-switch baseline
        m_performance->Read(stat, TickCount64(), perf);
    } else {
        // The first CPU item's sample becomes the baseline instead.
        WriteLog(QStringLiteral("StartCpuProviders"), error, logError);
    }
}

void TCpuLoad::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_baseline.Reset();
    m_performance.reset();
}

TCpuLoad &CpuLoad()
{
    static TCpuLoad load;
    return load;
}

void GetCpuTimes(PConfigItem pItem)
{
    CpuLoad().Collect(*pItem);
}

void StartCpuProviders()
{
    CpuLoad().Start();
    CoreUsage().Count(); // starting the sampler takes its per-processor baseline
}

void StopCpuProviders()
{
    CpuLoad().Stop();
    CoreUsage().Stop();
}
