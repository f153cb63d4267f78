#include "core/Logging.h"
#include "platform/CpuInfo.h"
#include "platform/CpuStat.h"
#include "platform/CpuTopology.h"
#include "platform/OsRelease.h"
#include "providers/CoreUsage.h"
#include "providers/LinuxClassParts.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <mutex>
#include <optional>

namespace {

enum Prop {
    pAddressWidth, pArchitecture, pCaption, pCurrentClockSpeed, pDeviceID, pL2CacheSize, pL3CacheSize,
    pLoadPercentage, pManufacturer, pMaxClockSpeed, pName, pNumberOfCores, pNumberOfLogicalProcessors,
    pProcessorType,
};

const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    static const QList<WqlProperty> props = {
        {QStringLiteral("AddressWidth"), UInt16},
        {QStringLiteral("Architecture"), UInt16},
        {QStringLiteral("Caption"), String},
        {QStringLiteral("CurrentClockSpeed"), UInt32},
        {QStringLiteral("DeviceID"), String},
        {QStringLiteral("L2CacheSize"), UInt32},
        {QStringLiteral("L3CacheSize"), UInt32},
        {QStringLiteral("LoadPercentage"), UInt16},
        {QStringLiteral("Manufacturer"), String},
        {QStringLiteral("MaxClockSpeed"), UInt32},
        {QStringLiteral("Name"), String},
        {QStringLiteral("NumberOfCores"), UInt32},
        {QStringLiteral("NumberOfLogicalProcessors"), UInt32},
        {QStringLiteral("ProcessorType"), UInt16},
    };
    return props;
}

// The class's code for a central processor.
constexpr quint16 kCentralProcessor = 3;

Variant Text(const QString &s)
{
    return s.isEmpty() ? Variant::null() : Variant(s);
}

bool IsX86(const QString &machine)
{
    return machine == QLatin1String("x86_64")
        || (machine.size() == 4 && machine.startsWith(QLatin1Char('i')) && machine.endsWith(QLatin1String("86")));
}

// The class's architecture codes for the kernel's machine names it has one for.
std::optional<quint16> ArchitectureOf(const QString &m)
{
    if (m == QLatin1String("x86_64"))
        return 9;
    if (IsX86(m))
        return 0;
    if (m == QLatin1String("aarch64") || m == QLatin1String("arm64"))
        return 12;
    if (m.startsWith(QLatin1String("arm")))
        return 5;
    if (m == QLatin1String("ia64"))
        return 6;
    if (m.startsWith(QLatin1String("mips")))
        return 1;
    if (m.startsWith(QLatin1String("ppc")))
        return 3;
    return std::nullopt;
}

std::optional<quint16> AddressWidthOf(const QString &m)
{
    if (m.isEmpty())
        return std::nullopt;
    return m.contains(QLatin1String("64")) || m == QLatin1String("s390x") ? 64 : 32;
}

TCpuTimes Sum(const TCpuTimes &a, const TCpuTimes &b)
{
    TCpuTimes s;
    s.User = a.User + b.User;
    s.Nice = a.Nice + b.Nice;
    s.System = a.System + b.System;
    s.Idle = a.Idle + b.Idle;
    s.IoWait = a.IoWait + b.IoWait;
    s.Irq = a.Irq + b.Irq;
    s.SoftIrq = a.SoftIrq + b.SoftIrq;
    s.Steal = a.Steal + b.Steal;
    return s;
}

// What the class keeps between queries: the processor times at the end of each package's last
// measured window, and the load measured then. One lock for both.
struct LoadBaseline
{
    std::mutex Mutex;
    QHash<int, TCpuTimes> Times; // per processor
    QHash<int, quint16> Loads;   // per package id
};

// What the objects of one query share: the topology, and the facts read when a property
// first needs them.
struct Walk
{
    const QString &root;
    const TCpuTopology &topology;
    LoadBaseline &baseline;
    mutable std::optional<QList<TProcessorInfo>> cpuinfo;
    mutable std::optional<QHash<int, quint16>> loads;
    mutable std::optional<TKernelVersion> kernel;

    const QList<TProcessorInfo> &CpuInfo() const
    {
        if (!cpuinfo) {
            QString error;
            cpuinfo = ReadProcessorInfo(root, &error);
            if (!error.isEmpty())
                WriteLog(QStringLiteral("Win32_Processor"), error, logDebug);
        }
        return *cpuinfo;
    }

    const QString &Machine() const
    {
        if (!kernel)
            kernel = RunningKernel();
        return kernel->Machine;
    }

    // The busy percentage of every package since the previous query, measured once per
    // query for all packages. A package's first query, and a window too short to measure
    // (a query moments after another), give the last figure (0 before any).
    const QHash<int, quint16> &Loads() const
    {
        if (loads)
            return *loads;
        loads.emplace();
        TCpuStat stat;
        QString error;
        if (!TCpuStatReader(root).Read(stat, &error))
            WriteLog(QStringLiteral("Win32_Processor"), error, logDebug);
        QHash<int, TCpuTimes> now;
        for (const TCpuLine &line : stat.Cpus)
            now.insert(line.Cpu, line.Times);

        std::lock_guard<std::mutex> lock(baseline.Mutex);
        for (const TCpuPackage &package : topology.PackageList) {
            TCpuTimes before, after;
            int measured = 0;
            for (int cpu : package.Cpus) {
                const auto n = now.constFind(cpu);
                const auto b = baseline.Times.constFind(cpu);
                if (n == now.constEnd() || b == baseline.Times.constEnd())
                    continue;
                before = Sum(before, *b);
                after = Sum(after, *n);
                ++measured;
            }
            const bool tooShort = after.Total() >= before.Total()
                && after.Total() - before.Total() < MinShareWindowTicks * quint64(measured);
            const bool measure = measured > 0 && !tooShort;
            if (measure) {
                const quint16 load = quint16(std::lround(BusyPercent(before, after)));
                loads->insert(package.Id, load);
                baseline.Loads.insert(package.Id, load);
            } else {
                loads->insert(package.Id, baseline.Loads.value(package.Id, 0));
            }
            // A measured window ends here; otherwise it goes on from the same baseline, and
            // only processors without one (the first query, a processor come online) start.
            for (int cpu : package.Cpus) {
                const auto n = now.constFind(cpu);
                if (n != now.constEnd() && (measure || !baseline.Times.contains(cpu)))
                    baseline.Times.insert(cpu, *n);
            }
        }
        return *loads;
    }
};

// One physical package.
class Processor : public WqlObject
{
public:
    Processor(const Walk &walk, const TCpuPackage &package, int index) : m_walk(walk), m_package(package), m_index(index) {}

    Variant value(int property) const override
    {
        switch (property) {
        case pDeviceID:
            return Variant(QStringLiteral("CPU%1").arg(m_index));
        case pName:
            return Text(Info().Name);
        case pManufacturer:
            return Text(Info().Vendor);
        case pCaption:
            return Caption();
        case pNumberOfCores:
            return Variant(quint32(m_package.Cores));
        case pNumberOfLogicalProcessors:
            return Variant(quint32(m_package.Cpus.size()));
        case pCurrentClockSpeed:
            return Clock(&TCpuFrequency::CurrentMHz);
        case pMaxClockSpeed:
            return Clock(&TCpuFrequency::MaxMHz);
        case pL2CacheSize:
            return CacheSize(2);
        case pL3CacheSize:
            return CacheSize(3);
        case pLoadPercentage:
            return Variant(m_walk.Loads().value(m_package.Id, 0));
        case pArchitecture: {
            const std::optional<quint16> a = ArchitectureOf(m_walk.Machine());
            return a ? Variant(*a) : Variant::null();
        }
        case pAddressWidth: {
            const std::optional<quint16> w = AddressWidthOf(m_walk.Machine());
            return w ? Variant(*w) : Variant::null();
        }
        case pProcessorType:
            return Variant(kCentralProcessor);
        default:
            return Variant::null();
        }
    }

private:
    // The cpuinfo block of the package's first processor; else one that names the package;
    // else an empty one.
    const TProcessorInfo &Info() const
    {
        static const TProcessorInfo none;
        const QList<TProcessorInfo> &all = m_walk.CpuInfo();
        for (const TProcessorInfo &p : all) {
            if (!m_package.Cpus.isEmpty() && p.Processor == m_package.Cpus.first())
                return p;
        }
        for (const TProcessorInfo &p : all) {
            if (p.PhysicalId == m_package.Id)
                return p;
        }
        return none;
    }

    // "Intel64 Family 6 Model 85 Stepping 4", as the class words the x86 processors; null
    // for the others.
    Variant Caption() const
    {
        const TProcessorInfo &info = Info();
        const QString &machine = m_walk.Machine();
        if (!IsX86(machine) || info.Family.isEmpty() || info.Model.isEmpty() || info.Stepping.isEmpty())
            return Variant::null();
        QString arch = QStringLiteral("x86");
        if (machine == QLatin1String("x86_64")) {
            arch = info.Vendor == QLatin1String("GenuineIntel") ? QStringLiteral("Intel64")
                 : info.Vendor == QLatin1String("AuthenticAMD") ? QStringLiteral("AMD64")
                                                                 : QStringLiteral("x64");
        }
        return Variant(QStringLiteral("%1 Family %2 Model %3 Stepping %4").arg(arch, info.Family, info.Model, info.Stepping));
    }

    // The clock of the package's first processor that has one.
    Variant Clock(std::optional<quint32> TCpuFrequency::*which) const
    {
        for (int cpu : m_package.Cpus) {
            const std::optional<quint32> mhz = ReadCpuFrequency(cpu, m_walk.root).*which;
            if (mhz)
                return Variant(*mhz);
        }
        return Variant::null();
    }

    // The sizes of the package's caches of that level, each counted once however many of
    // its processors share it, in KiB; null when sysfs describes none.
    Variant CacheSize(int level) const
    {
        QSet<QList<int>> seen;
        quint64 total = 0;
        for (int cpu : m_package.Cpus) {
            for (const TCpuCache &c : ReadCpuCaches(cpu, m_walk.root)) {
                if (c.Level != level || c.Type == QLatin1String("Instruction") || seen.contains(c.SharedCpus))
                    continue;
                seen.insert(c.SharedCpus);
                total += c.SizeKiB;
            }
        }
        if (seen.isEmpty() || total > 0xFFFFFFFFull)
            return Variant::null();
        return Variant(quint32(total));
    }

    const Walk &m_walk;
    const TCpuPackage &m_package;
    const int m_index;
};

class ProcessorClass : public WqlClass
{
public:
    explicit ProcessorClass(const QString &root) : m_root(root) {}

    QString name() const override { return QStringLiteral("Win32_Processor"); }
    QList<WqlProperty> properties() const override { return Properties(); }

    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        TCpuTopology topology;
        QString error;
        if (!TCpuTopologyReader(m_root).Read(topology, &error)) {
            WriteLog(QStringLiteral("Win32_Processor"), error, logDebug);
            return;
        }
        const Walk walk{m_root, topology, m_baseline, {}, {}, {}};
        for (int i = 0; i < topology.PackageList.size(); ++i) {
            const Processor processor(walk, topology.PackageList.at(i), i);
            if (!visit(processor))
                break;
        }
    }

private:
    const QString m_root;
    mutable LoadBaseline m_baseline;
};

} // namespace

std::shared_ptr<const WqlClass> MakeProcessorClass(const QString &root)
{
    return std::make_shared<ProcessorClass>(root);
}
