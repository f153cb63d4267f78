#include "providers/CpuProviders.h"

#include "core/Logging.h"
#include "providers/CoreUsage.h"
#include "core/OptionStore.h"
#include "core/Ticks.h"
#include "providers/LinuxClasses.h"
#include "providers/WmiItem.h"
#include "providers/WqlEngine.h"

#include <iterator>

namespace {

const QString MethodName = QStringLiteral("GetCpuTimes");

// The system counters and the query that reads them (values 3 to 8, in this order).
const char *const CounterNames[] = {"processorqueuelength", "processes", "threads", "systemcallspersec",
                                    "contextswitchespersec", "exceptiondispatchespersec"};
constexpr char CountersSelect[] =
    "select processorqueuelength,processes,threads,systemcallspersec,contextswitchespersec,exceptiondispatchespersec  from ";
constexpr char CountersClass[] = "Win32_PerfFormattedData_PerfOS_System";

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

TCpuLoad::TCpuLoad(const QString &root) : m_stat(root) {}

namespace {

// The system counters, from the WMI item run on the CPU item itself over the counters' class;
// each picked by its name and given as a number, null where the class has no value. False
// when the query gave no object.
bool ReadSystemCounters(TConfigItem &item, const WqlClassSet &classes, TVarArray &counters)
{
    SetOption(item, QStringLiteral("namespace"), Variant(QStringLiteral("root\\cimv2")));
    SetOption(item, QStringLiteral("select"), Variant(QString::fromLatin1(CountersSelect)));
    SetOption(item, QStringLiteral("query"), Variant(QString::fromLatin1(CountersClass)));
    CollectCustomWMI(item, classes);
    const TDataArray rows = item.RawData.RawValues;
    const QStringList titles = item.RawData.Titles;
    item.RawData.RawValues.clear();
    item.RawData.Titles.clear();
    if (rows.isEmpty())
        return false;
    counters = TVarArray(std::size(CounterNames), Variant::null());
    for (qsizetype i = 0; i < titles.size() && i < rows.first().size(); ++i) {
        const QString name = titles.at(i).toLower();
        for (size_t n = 0; n < std::size(CounterNames); ++n) {
            if (name == QLatin1String(CounterNames[n])) {
                const Variant &v = rows.first().at(i);
                if (!v.isEmptyOrNull())
                    counters[qsizetype(n)] = Variant(v.toDouble(nullptr, QLocale::c()));
                break;
            }
        }
    }
    return true;
}

} // namespace

void TCpuLoad::Collect(TConfigItem &item, const WqlClassSet &classes)
{
    WriteLog(MethodName, QString(), logDebug);
    std::lock_guard<std::mutex> lock(m_mutex);

    TVarArray counters;
    if (!ReadSystemCounters(item, classes, counters)) {
        // No made-up zeros: the query's error (already on the item) or this one shows.
        if (item.RawData.LastError.isEmpty())
            item.RawData.LastError = QStringLiteral("No object of ") + QString::fromLatin1(CountersClass);
        WriteLog(MethodName, item.RawData.LastError, logError);
        return;
    }

    TCpuStat stat;
    QString error;
    if (!m_stat.Read(stat, &error)) {
        WriteLog(MethodName, error, logError);
        item.RawData.LastError = error;
        return;
    }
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
    SetDataArray(item.RawData.RawValues, TVarArray{Variant(cpu), Variant(kernel)} + counters, false);
}

void TCpuLoad::Start(const WqlClassSet &classes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_baseline.Started())
        return;
    TCpuStat stat;
    QString error;
    if (m_stat.Read(stat, &error)) {
        m_baseline.Start(stat.Total);
        // Starts the context-switch baseline.
        RunWqlText(classes, QStringLiteral("select ContextSwitchesPersec from ") + QString::fromLatin1(CountersClass));
    } else {
        // The first CPU item's sample becomes the baseline instead.
        WriteLog(QStringLiteral("StartCpuProviders"), error, logError);
    }
}

void TCpuLoad::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_baseline.Reset();
}

TCpuLoad &CpuLoad()
{
    static TCpuLoad load;
    return load;
}

void GetCpuTimes(PConfigItem pItem)
{
    CpuLoad().Collect(*pItem, LinuxClasses());
}

void StartCpuProviders()
{
    CpuLoad().Start(LinuxClasses());
    CoreUsage().Count(); // starting the sampler takes its per-processor baseline
}

void StopCpuProviders()
{
    CpuLoad().Stop();
    CoreUsage().Stop();
}
