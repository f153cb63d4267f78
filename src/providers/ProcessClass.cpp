/*
 * Serves a Win32_Process class to the WQL engine from a process table. enumerate combines the
 * snapshot fields the requested properties need, takes one snapshot with them and visits one
 * Process object per sample until the visitor stops. A Process answers each property from its
 * sample; when a property needs fields the snapshot lacks, it reads the process again once for the
 * combined fields. A Walk shared by the objects of one enumeration reads the boot time lazily, at
 * most once, and when possible fixes a single UTC offset for all creation dates. Tick counts
 * become 100-nanosecond units.
 */
#include "providers/CimDateTime.h"
#include "providers/LinuxClassParts.h"
#include "providers/ProcessTable.h"

#include <unistd.h>

#include <optional>

namespace {

// The enumerators follow the order of Properties(), one per entry.
enum Prop {
    pCaption, pCreationDate, pDescription, pExecutablePath, pHandle, pHandleCount, pKernelModeTime, pName,
    pPageFaults, pParentProcessId, pPrivatePageCount, pProcessId, pStatus, pThreadCount, pUserModeTime,
    pWorkingSetSize,
};

const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    // Built once on first call and then returned by reference.
    static const QList<WqlProperty> props = {
        {QStringLiteral("Caption"), String},
        {QStringLiteral("CreationDate"), DateTime},
        {QStringLiteral("Description"), String},
        {QStringLiteral("ExecutablePath"), String},
        {QStringLiteral("Handle"), String},
        {QStringLiteral("HandleCount"), UInt32},
        {QStringLiteral("KernelModeTime"), UInt64},
        {QStringLiteral("Name"), String},
        {QStringLiteral("PageFaults"), UInt32},
        {QStringLiteral("ParentProcessId"), UInt32},
        {QStringLiteral("PrivatePageCount"), UInt64},
        {QStringLiteral("ProcessId"), UInt32},
        {QStringLiteral("Status"), String},
        {QStringLiteral("ThreadCount"), UInt32},
        {QStringLiteral("UserModeTime"), UInt64},
        {QStringLiteral("WorkingSetSize"), UInt64},
    };
    return props;
}

// The snapshot fields a property needs beyond the stat line.
unsigned FieldsOf(int property)
{
    // Properties not listed need only the stat line, which enumerate always requests.
    switch (property) {
    case pCaption:
    case pDescription:
    case pName:
        return pfName;
    case pWorkingSetSize:
    case pPrivatePageCount:
        return pfMemory;
    case pHandleCount:
        return pfHandles;
    default:
        return pfStat;
    }
}

quint64 TicksPerSecond()
{
    // sysconf returns -1 on failure; 100 ticks per second is used then.
    static const quint64 hz = [] {
        const long v = ::sysconf(_SC_CLK_TCK);
        return v > 0 ? quint64(v) : quint64(100);
    }();
    return hz;
}

// Clock ticks in the class's unit of 100 nanoseconds.
Variant HundredNanoseconds(quint64 ticks)
{
    const quint64 hz = TicksPerSecond();
    // Dividing first keeps ticks * 10'000'000 from overflowing; with hz 100 and 250 ticks this
    // gives 2 * 10'000'000 + 50 * 10'000'000 / 100 = 25'000'000.
    return Variant(quint64(ticks / hz * 10'000'000 + ticks % hz * 10'000'000 / hz));
}

// What the objects of one enumeration share: the boot time and the local offset, read when a
// creation date is first asked for.
struct Walk
{
    // A reference, so the reader must outlive the Walk.
    const TProcessReader &reader;
    mutable std::optional<QDateTime> boot;
    mutable std::optional<int> offset; // seconds east of UTC, when one holds from boot to now

    const QDateTime &Boot() const
    {
        if (!boot) {
            // An invalid boot time still marks the work as done, so the time is not read again;
            // every creation date is then null.
            boot = ReadBootTime(reader.root());
            // Converting each start time to local time asks the time-zone database every
            // time; with no offset change since boot one offset serves every process.
            const int atBoot = boot->isValid() ? boot->toLocalTime().offsetFromUtc() : 0;
            // When the offset now differs from the offset at boot, `offset` stays empty and each
            // date is converted on its own through Local.
            if (atBoot == QDateTime::currentDateTime().offsetFromUtc())
                offset = atBoot;
        }
        return *boot;
    }

    Variant Local(const QDateTime &utc) const
    {
        if (!offset)
            return CimLocalDateTime(utc);
        return Variant(CimDateTimeText(utc.toOffsetFromUtc(*offset), 0));
    }
};

class Process : public WqlObject
{
public:
    // Keeps references to `walk` and `sample`, which must outlive the object; enumerate keeps both
    // alive through each visit.
    Process(const Walk &walk, const TProcessSample &sample, unsigned fields)
        : m_walk(walk), m_sample(sample), m_fields(fields)
    {
    }

    Variant value(int property) const override
    {
        // Every property goes through Sample, so at most one extra read happens per object, and
        // only when the snapshot lacks a needed field.
        const TProcessSample &s = Sample(FieldsOf(property));
        switch (property) {
        case pCaption:
        case pDescription:
        case pName:
            // An unread or empty name yields null rather than an empty string.
            return s.Name.isEmpty() ? Variant::null() : Variant(s.Name);
        case pProcessId:
            return Variant(quint32(s.Key.Pid));
        case pHandle:
            return Variant(QString::number(s.Key.Pid));
        case pParentProcessId:
            return Variant(quint32(s.ParentPid));
        case pThreadCount:
            return Variant(s.Threads);
        case pPageFaults:
            return CimUInt32Counter(s.PageFaults);
        case pHandleCount:
            // Handles is -1 when the descriptor table could not be read.
            return s.Handles >= 0 ? Variant(quint32(s.Handles)) : Variant::null();
        case pWorkingSetSize:
            return s.HasMemory ? Variant(s.WorkingSet) : Variant::null();
        case pPrivatePageCount:
            return s.HasMemory ? Variant(s.PrivateUsage) : Variant::null();
        case pUserModeTime:
            return HundredNanoseconds(s.UserTicks);
        case pKernelModeTime:
            return HundredNanoseconds(s.KernelTicks);
        case pCreationDate: {
            const QDateTime &boot = m_walk.Boot();
            if (!boot.isValid())
                return Variant::null();
            // StartTime is taken as ticks since boot and split like HundredNanoseconds; with hz
            // 100 and 12345 ticks: 123 * 1000 + 45 * 1000 / 100 = 123450 ms.
            const qint64 ms = qint64(s.Key.StartTime / TicksPerSecond() * 1000 + s.Key.StartTime % TicksPerSecond() * 1000 / TicksPerSecond());
            return m_walk.Local(boot.addMSecs(ms));
        }
        default:
            return Variant::null();
        }
    }

private:
    // The sample with `fields`: the snapshot's, or the process read again when the snapshot
    // was taken without them (a null-valued sample when it has gone since).
    const TProcessSample &Sample(unsigned fields) const
    {
        // The snapshot already holds every field asked for.
        if ((m_fields & fields) == fields)
            return m_sample;
        // Reads again for the union of the snapshot's fields and all fields requested so far, so a
        // later request that is already covered reuses the same read.
        if (!m_extra || (m_extraFields & fields) != fields) {
            m_extraFields = m_fields | fields;
            TProcessSample s;
            // The full key includes the start time, so a pid taken by another process counts as
            // gone.
            if (m_walk.reader.ReadProcess(m_sample.Key.Pid, m_extraFields, s) && s.Key == m_sample.Key) {
                m_extra = s;
            } else {
                // The fallback keeps the snapshot's stat values but marks name, memory and handles
                // as missing, so those properties read null; `m_extraFields` still records the
                // request, so it is not retried.
                m_extra = m_sample;
                m_extra->Name.clear();
                m_extra->HasMemory = false;
                m_extra->Handles = -1;
            }
        }
        return *m_extra;
    }

    const Walk &m_walk;
    const TProcessSample &m_sample;
    const unsigned m_fields;
    mutable std::optional<TProcessSample> m_extra;
    mutable unsigned m_extraFields = 0;
};

class ProcessClass : public WqlClass
{
public:
    explicit ProcessClass(TProcessTable &processes) : m_processes(processes) {}

    QString name() const override { return QStringLiteral("Win32_Process"); }
    QList<WqlProperty> properties() const override { return Properties(); }

    void enumerate(const QList<int> &needed, const WqlVisit &visit) const override
    {
        // pfStat is always included, since most properties need only the stat line.
        unsigned fields = pfStat;
        for (int p : needed)
            fields |= FieldsOf(p);
        // The snapshot may hold more fields than asked; each Process is given the snapshot's own
        // Fields.
        const std::shared_ptr<const TProcessSnapshot> snapshot = m_processes.Take(fields);
        // One Walk serves every object of this enumeration, so the boot time is read at most once
        // per enumeration.
        const Walk walk{m_processes.Reader(), {}};
        for (const TProcessSample &sample : snapshot->Processes) {
            const Process process(walk, sample, snapshot->Fields);
            // The visitor returns false to stop the enumeration early.
            if (!visit(process))
                break;
        }
    }

private:
    TProcessTable &m_processes;
};

} // namespace

// The class holds a reference to `processes`, which must outlive it.
std::shared_ptr<const WqlClass> MakeProcessClass(TProcessTable &processes)
{
    return std::make_shared<ProcessClass>(processes);
}
