#include "core/Logging.h"
#include "platform/CpuStat.h"
#include "platform/SystemPerformance.h"
#include "providers/LinuxClassParts.h"

#include <mutex>
#include <optional>

namespace {

const QString ClassName = QStringLiteral("Win32_PerfFormattedData_PerfOS_System");

// The properties of the class. Linux keeps no counters of system calls, exception dispatches,
// file operations, alignment fixups or floating-point emulations: those stay null.
enum Prop {
    pAlignmentFixupsPersec, pCaption, pContextSwitchesPersec, pDescription, pExceptionDispatchesPersec,
    pFileControlBytesPersec, pFileControlOperationsPersec, pFileDataOperationsPersec, pFileReadBytesPersec,
    pFileReadOperationsPersec, pFileWriteBytesPersec, pFileWriteOperationsPersec, pFloatingEmulationsPersec,
    pFrequency_Object, pFrequency_PerfTime, pFrequency_Sys100NS, pName, pPercentRegistryQuotaInUse, pProcesses,
    pProcessorQueueLength, pSystemCallsPersec, pSystemUpTime, pThreads, pTimestamp_Object, pTimestamp_PerfTime,
    pTimestamp_Sys100NS,
};

const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    static const QList<WqlProperty> props = {
        {QStringLiteral("AlignmentFixupsPersec"), UInt32},
        {QStringLiteral("Caption"), String},
        {QStringLiteral("ContextSwitchesPersec"), UInt32},
        {QStringLiteral("Description"), String},
        {QStringLiteral("ExceptionDispatchesPersec"), UInt32},
        {QStringLiteral("FileControlBytesPersec"), UInt64},
        {QStringLiteral("FileControlOperationsPersec"), UInt32},
        {QStringLiteral("FileDataOperationsPersec"), UInt32},
        {QStringLiteral("FileReadBytesPersec"), UInt64},
        {QStringLiteral("FileReadOperationsPersec"), UInt32},
        {QStringLiteral("FileWriteBytesPersec"), UInt64},
        {QStringLiteral("FileWriteOperationsPersec"), UInt32},
        {QStringLiteral("FloatingEmulationsPersec"), UInt32},
        {QStringLiteral("Frequency_Object"), UInt64},
        {QStringLiteral("Frequency_PerfTime"), UInt64},
        {QStringLiteral("Frequency_Sys100NS"), UInt64},
        {QStringLiteral("Name"), String},
        {QStringLiteral("PercentRegistryQuotaInUse"), UInt32},
        {QStringLiteral("Processes"), UInt32},
        {QStringLiteral("ProcessorQueueLength"), UInt32},
        {QStringLiteral("SystemCallsPersec"), UInt32},
        {QStringLiteral("SystemUpTime"), UInt64},
        {QStringLiteral("Threads"), UInt32},
        {QStringLiteral("Timestamp_Object"), UInt64},
        {QStringLiteral("Timestamp_PerfTime"), UInt64},
        {QStringLiteral("Timestamp_Sys100NS"), UInt64},
    };
    return props;
}

// A count or a rate as the class declares it: a whole uint32, the fraction cut off.
Variant WholeCount(const std::optional<double> &v)
{
    if (!v)
        return Variant::null();
    const double x = *v;
    return Variant(x <= 0 ? quint32(0) : x >= 4294967295.0 ? quint32(4294967295u) : quint32(x));
}

// What the object needs of its class: the readers, their lock and the clock.
struct TSampleSource
{
    TCpuStatReader stat;
    TSystemPerformanceReader performance;
    TTickClock ticks;
    std::mutex mutex; // one sample at a time, so that the rate's baseline moves forward only
};

// The one object of the class. The sample (and the move of the context-switch baseline) is
// taken when a property of it is first asked for, once per query.
class SystemPerformance : public WqlObject
{
public:
    explicit SystemPerformance(TSampleSource &source) : m_source(source) {}

    Variant value(int property) const override
    {
        switch (property) {
        case pProcessorQueueLength:
            return WholeCount(Sample().facts.ProcessorQueueLength);
        case pProcesses:
            return WholeCount(Sample().facts.Processes);
        case pThreads:
            return WholeCount(Sample().facts.Threads);
        case pContextSwitchesPersec: {
            const TSample &s = Sample();
            // The first query (or the one after the counter started again) has no window
            // to measure: 0, as a rate class gives before it has a baseline.
            if (!s.facts.ContextSwitchesPerSec && s.haveSwitches)
                return Variant(quint32(0));
            return WholeCount(s.facts.ContextSwitchesPerSec);
        }
        case pSystemUpTime:
            return Variant(quint64(m_source.ticks() / 1000));
        default:
            return Variant::null();
        }
    }

private:
    struct TSample
    {
        TSystemPerformance facts;
        bool haveSwitches = false;
    };

    const TSample &Sample() const
    {
        if (m_sample)
            return *m_sample;
        m_sample.emplace();
        QString error;
        TCpuStat stat;
        // Read, stamped and handed to the baseline under the class's lock: a sample taken
        // before waiting could be older than the baseline another query stores meanwhile.
        std::lock_guard<std::mutex> lock(m_source.mutex);
        if (!m_source.stat.Read(stat, &error)) {
            // The process and thread counts do not need /proc/stat.
            WriteLog(ClassName, error, logError);
            error.clear();
            stat = TCpuStat();
        }
        m_sample->haveSwitches = stat.HasContextSwitches;
        if (!m_source.performance.Read(stat, m_source.ticks(), m_sample->facts, &error))
            WriteLog(ClassName, error, logError);
        return *m_sample;
    }

    TSampleSource &m_source;
    mutable std::optional<TSample> m_sample;
};

class SystemPerformanceClass : public WqlClass
{
public:
    SystemPerformanceClass(const QString &root, TTickClock ticks)
        : m_source{TCpuStatReader(root), TSystemPerformanceReader(root), std::move(ticks), {}}
    {
    }

    QString name() const override { return ClassName; }
    QList<WqlProperty> properties() const override { return Properties(); }

    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        const SystemPerformance object(m_source);
        visit(object);
    }

private:
    mutable TSampleSource m_source;
};

} // namespace

std::shared_ptr<const WqlClass> MakeSystemPerformanceClass(const QString &root, TTickClock ticks)
{
    return std::make_shared<SystemPerformanceClass>(root, std::move(ticks));
}
