/*
 * Builds the raw logical-disk counter class. Each enumeration reads the mounted drives, the
 * kernel's per-device disk statistics and one tick value. It then yields one LogicalDiskCounters
 * object per drive, followed by a "_Total" object. A drive gets the counters of the device whose
 * major and minor numbers equal its own, and the same counters are summed into the total through
 * Counters::add. Free space is read through a callback only when a space property is first asked
 * for, so an enumeration that never asks for it never queries the file systems.
 */
#include "providers/DiskClasses.h"

#include "platform/Drives.h"

#include <optional>

namespace {

// value() switches on these enumerators, which stand in the same order as the names in
// Properties(); a new property has to go in at the same place in both.
enum Prop {
    pAvgDiskSecPerRead, pAvgDiskSecPerReadBase, pAvgDiskSecPerWrite, pAvgDiskSecPerWriteBase, pCaption,
    pCurrentDiskQueueLength, pDescription, pDiskBytesPerSec, pDiskReadBytesPerSec, pDiskReadsPerSec,
    pDiskTransfersPerSec, pDiskWriteBytesPerSec, pDiskWritesPerSec, pFreeMegabytes, pFrequencyPerfTime, pName,
    pPercentDiskTime, pPercentDiskTimeBase, pPercentFreeSpace, pPercentFreeSpaceBase, pPercentIdleTime,
    pPercentIdleTimeBase, pTimestampPerfTime,
};

const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    // Built on the first call and shared by every later one; C++ runs this initialization once
    // even when callers race.
    static const QList<WqlProperty> props = {
        {QStringLiteral("AvgDiskSecPerRead"), UInt64},
        {QStringLiteral("AvgDiskSecPerRead_Base"), UInt64},
        {QStringLiteral("AvgDiskSecPerWrite"), UInt64},
        {QStringLiteral("AvgDiskSecPerWrite_Base"), UInt64},
        {QStringLiteral("Caption"), String},
        {QStringLiteral("CurrentDiskQueueLength"), UInt32},
        {QStringLiteral("Description"), String},
        {QStringLiteral("DiskBytesPerSec"), UInt64},
        {QStringLiteral("DiskReadBytesPerSec"), UInt64},
        {QStringLiteral("DiskReadsPerSec"), UInt64},
        {QStringLiteral("DiskTransfersPerSec"), UInt64},
        {QStringLiteral("DiskWriteBytesPerSec"), UInt64},
        {QStringLiteral("DiskWritesPerSec"), UInt64},
        {QStringLiteral("FreeMegabytes"), UInt32},
        {QStringLiteral("Frequency_PerfTime"), UInt64},
        {QStringLiteral("Name"), String},
        {QStringLiteral("PercentDiskTime"), UInt64},
        {QStringLiteral("PercentDiskTime_Base"), UInt64},
        {QStringLiteral("PercentFreeSpace"), UInt32},
        {QStringLiteral("PercentFreeSpace_Base"), UInt32},
        {QStringLiteral("PercentIdleTime"), UInt64},
        {QStringLiteral("PercentIdleTime_Base"), UInt64},
        {QStringLiteral("Timestamp_PerfTime"), UInt64},
    };
    return props;
}

// The kernel's time counters (milliseconds) are 32 bits wide.
constexpr quint64 kTimeCounterMask = 0xFFFFFFFFull;

// The raw counters of one object: one device's, or the sum of all for "_Total".
struct Counters
{
    quint64 readBytes = 0, reads = 0, msReading = 0;
    quint64 writeBytes = 0, writes = 0, msWriting = 0;
    quint64 inFlight = 0, msBusy = 0;
    quint64 devices = 0; // how many devices the counters sum

    void add(const TDiskCounters &c)
    {
        // Sectors count 512 bytes each, so 8 sectors add 4096 bytes.
        readBytes += c.SectorsRead * 512;
        reads += c.Reads;
        // Summing and masking keeps the total in the same 32-bit range as one device's counter:
        // 0xFFFFFF00 plus 0x200 gives 0x100. A consumer taking differences modulo 2^32 then still
        // gets the elapsed time.
        msReading = (msReading + c.MsReading) & kTimeCounterMask;
        writeBytes += c.SectorsWritten * 512;
        writes += c.Writes;
        msWriting = (msWriting + c.MsWriting) & kTimeCounterMask;
        inFlight += c.InFlight;
        msBusy = (msBusy + c.MsBusy) & kTimeCounterMask;
        // The device count scales the time base in value(); an object for a single drive holds 1
        // here.
        ++devices;
    }
};

struct Space
{
    // Megabytes, from bytes shifted right by 20.
    quint64 totalMb = 0, availableMb = 0;
};

// One enumerated object. Its name, timestamp and counters are fixed at construction; only the free
// space is read later, and then cached.
class LogicalDiskCounters : public WqlObject
{
public:
    // `space` reads the free space when a property first needs it.
    LogicalDiskCounters(const QString &name, quint64 timestamp, std::optional<Counters> counters,
                        std::function<std::optional<Space>()> space)
        : m_name(name), m_timestamp(timestamp), m_counters(counters), m_readSpace(std::move(space))
    {
    }

    // Name, frequency, timestamp and space do not depend on the device counters, so they are
    // answered even for a drive without counters.
    Variant value(int property) const override
    {
        switch (property) {
        case pName:
            return Variant(m_name);
        case pFrequencyPerfTime:
            return Variant(quint64(kDiskPerfFrequency));
        case pTimestampPerfTime:
            return Variant(m_timestamp);
        case pFreeMegabytes:
        case pPercentFreeSpace:
            // FreeMegabytes and PercentFreeSpace both give the available megabytes; with
            // PercentFreeSpace_Base holding the total, their ratio is the free share. Values above
            // 4294967295 MB are clamped to fit 32 bits. The second FreeSpace() call reads the
            // cache.
            return FreeSpace() ? Variant(quint32(std::min<quint64>(FreeSpace()->availableMb, 0xFFFFFFFFu))) : Variant::null();
        case pPercentFreeSpaceBase:
            return FreeSpace() ? Variant(quint32(std::min<quint64>(FreeSpace()->totalMb, 0xFFFFFFFFu))) : Variant::null();
        case pCaption:
        case pDescription:
            return Variant::null();
        default:
            break;
        }
        // A drive whose device has no kernel statistics gets null for every counter.
        if (!m_counters)
            return Variant::null();
        const Counters &c = *m_counters;
        // Busy and idle time share the timestamp as their base: over any interval their
        // differences add up to the time passed, for the total as for one device.
        const quint64 base = m_timestamp * std::max<quint64>(c.devices, 1);
        switch (property) {
        case pDiskReadBytesPerSec:
            return Variant(c.readBytes);
        case pDiskReadsPerSec:
            return Variant(c.reads);
        case pDiskWriteBytesPerSec:
            return Variant(c.writeBytes);
        case pDiskWritesPerSec:
            return Variant(c.writes);
        case pDiskBytesPerSec:
            return Variant(quint64(c.readBytes + c.writeBytes));
        case pDiskTransfersPerSec:
            return Variant(quint64(c.reads + c.writes));
        case pAvgDiskSecPerRead:
            return Variant(c.msReading);
        case pAvgDiskSecPerReadBase:
            return Variant(c.reads);
        case pAvgDiskSecPerWrite:
            return Variant(c.msWriting);
        case pAvgDiskSecPerWriteBase:
            return Variant(c.writes);
        case pCurrentDiskQueueLength:
            // Clamped to the 32-bit range of the property.
            return Variant(quint32(std::min<quint64>(c.inFlight, 0xFFFFFFFFu)));
        case pPercentDiskTime:
            return Variant(c.msBusy);
        case pPercentIdleTime:
            // Example for one device: timestamp 50000 and msBusy 12000 give idle 38000 and base
            // 50000. For a "_Total" over 3 devices the base is 150000, because each device can be
            // busy for the whole interval. The mask wraps the idle value like the kernel's
            // counters.
            return Variant(quint64((base - c.msBusy) & kTimeCounterMask));
        case pPercentDiskTimeBase:
        case pPercentIdleTimeBase:
            return Variant(base);
        default:
            return Variant::null();
        }
    }

private:
    // The read happens once per object, and the flag is set first, so a failed read (nullopt) is
    // cached too and not retried. The members are mutable so that const value() can fill the
    // cache.
    const std::optional<Space> &FreeSpace() const
    {
        if (!m_spaceRead) {
            m_spaceRead = true;
            m_space = m_readSpace();
        }
        return m_space;
    }

    const QString m_name;
    const quint64 m_timestamp;
    const std::optional<Counters> m_counters;
    const std::function<std::optional<Space>()> m_readSpace;
    mutable bool m_spaceRead = false;
    mutable std::optional<Space> m_space;
};

// One object per mounted logical disk, named by its mount point, with the counters of the
// mounted device (null when the kernel keeps none for it, as for an overlay), then "_Total"
// with the sums over the devices.
class LogicalDiskPerfClass : public WqlClass
{
public:
    LogicalDiskPerfClass(const QString &root, TDiskClasses::TTicks ticks) : m_reader(root), m_ticks(std::move(ticks)) {}

    QString name() const override { return QStringLiteral("Win32_PerfRawData_PerfDisk_LogicalDisk"); }
    QList<WqlProperty> properties() const override { return Properties(); }

    // The requested property list is ignored; every enumeration reads all drives and all
    // statistics afresh.
    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        const QList<TLogicalDrive> drives = m_reader.ReadLogicalDrives();
        const QList<TDiskCounters> all = m_reader.ReadDiskStats();
        // One tick value serves every object of this enumeration, so "_Total" and each drive share
        // one timestamp.
        const quint64 now = m_ticks();
        Counters total;
        for (const TLogicalDrive &d : drives) {
            std::optional<Counters> counters;
            // Only the first matching statistics entry is taken. A device mounted at two points is
            // added to the total once per mount.
            for (const TDiskCounters &c : all) {
                if (c.Major == d.Major && c.Minor == d.Minor) {
                    counters.emplace();
                    counters->add(c);
                    total.add(c);
                    break;
                }
            }
            const QString mount = d.MountPoint;
            // The callback runs only if the visitor asks for a space property while handling this
            // object.
            const LogicalDiskCounters object(d.MountPoint, now, counters, [this, mount] { return ReadSpace(mount); });
            // A false return ends the enumeration, and "_Total" is then not produced.
            if (!visit(object))
                return;
        }
        // The total always has counters, even when no drive matched; with devices at 0, value()
        // uses the timestamp alone as the base. The callback captures drives by reference, which
        // holds because sum is visited before enumerate returns. Drives whose space cannot be read
        // are left out, so the total's space is never null, though it may be zero.
        const LogicalDiskCounters sum(QStringLiteral("_Total"), now, total, [this, &drives] {
            Space s;
            for (const TLogicalDrive &d : drives) {
                const std::optional<Space> one = ReadSpace(d.MountPoint);
                if (one) {
                    s.totalMb += one->totalMb;
                    s.availableMb += one->availableMb;
                }
            }
            return std::optional<Space>(s);
        });
        visit(sum);
    }

private:
    std::optional<Space> ReadSpace(const QString &mount) const
    {
        const std::optional<TDriveSpace> s = m_reader.ReadSpace(mount);
        if (!s)
            return std::nullopt;
        // Rounds down: 1572864 bytes give 1 MB.
        return Space{s->Total >> 20, s->Available >> 20};
    }

    const TDriveReader m_reader;
    const TDiskClasses::TTicks m_ticks;
};

} // namespace

// The only way to reach the class from outside this file.
std::shared_ptr<const WqlClass> MakeLogicalDiskPerfClass(const QString &root, TDiskClasses::TTicks ticks)
{
    return std::make_shared<LogicalDiskPerfClass>(root, std::move(ticks));
}
