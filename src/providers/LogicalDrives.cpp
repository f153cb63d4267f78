/*
 * Reads the raw counters of the logical disks through a WQL class set and keeps, for each counter
 * instance, its current and previous reading in a TDiskIoList. It then builds one 19-column row
 * per drive for a LOGICALDRIVES item. CollectLogicalDrives holds the list's lock for the whole
 * run. When "diskio" is on, it first refreshes the list with GetDiskIoData, which passes every row
 * to TDiskIoList::Sample. It then filters the reader's drives and turns the difference between
 * each drive's two readings into rates and time percentages. GetLogicalDrives2 runs all of this on
 * the live reader, the process-wide DiskIoList and the Linux classes.
 */
#include "providers/LogicalDrives.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "providers/DiskClasses.h"
#include "providers/LinuxClasses.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

// A 32-bit wrap is undone by adding 2^32 and masking. For example, now 5 and before 0xFFFFFFFE
// give 7. A larger "before" that went back yields 0.
quint64 CounterDelta(quint64 now, quint64 before)
{
    if (now >= before)
        return now - before;
    if (before <= 0xFFFFFFFFull)
        return (now + 0x100000000ull - before) & 0xFFFFFFFFull;
    return 0;
}

// Worked cases: counter 250 over base 1000 gives 25; counter 1500 over base 1000 is clamped to
// 100; counter 0x80000000 over base 1000 gives 0.
double TimePercent(quint64 counterDelta, quint64 baseDelta)
{
    if (baseDelta == 0)
        return 0.0;
    if (counterDelta > 0x7FFFFFFFull && counterDelta > baseDelta)
        counterDelta = 0;
    return std::nearbyint(double(std::min(counterDelta, baseDelta)) / double(baseDelta) * 100.0);
}

// Entries are matched by Name, and the first entry with that name is the one updated.
void TDiskIoList::Sample(const TDiskItem &reading)
{
    auto it = std::find_if(m_list.begin(), m_list.end(), [&](const TDiskItem &d) { return d.Name == reading.Name; });
    if (it == m_list.end()) {
        // Setting each Last field to the current value makes the first delta of a new disk 0. With
        // no elapsed seconds, its rows keep their zeros until a later reading moves it.
        TDiskItem fresh = reading;
        fresh.LastDiskReadBytesPerSec = fresh.DiskReadBytesPerSec;
        fresh.LastDiskReadsPerSec = fresh.DiskReadsPerSec;
        fresh.LastDiskWriteBytesPerSec = fresh.DiskWriteBytesPerSec;
        fresh.LastDiskWritesPerSec = fresh.DiskWritesPerSec;
        fresh.LastPercentDiskTime = fresh.PercentDiskTime;
        fresh.LastPercentDiskTime_Base = fresh.PercentDiskTime_Base;
        fresh.LastPercentIdleTime = fresh.PercentIdleTime;
        fresh.LastPercentIdleTime_Base = fresh.PercentIdleTime_Base;
        fresh.LastTimestamp_PerfTime = fresh.Timestamp_PerfTime;
        m_list.append(fresh);
        return;
    }
    // Whole seconds since the entry's last update; a clock that went back counts as none.
    const qint64 elapsed = qint64(reading.Timestamp_PerfTime - it->Timestamp_PerfTime);
    // Example at 10,000,000 ticks per second: an elapsed 19,999,999 divides to 1 and is skipped,
    // while 20,000,000 divides to 2 and updates. A skipped reading leaves every field as it was,
    // queue length and averages included. A frequency of 0 skips the test, so every reading
    // updates.
    if (it->Frequency_PerfTime != 0 && elapsed / qint64(it->Frequency_PerfTime) <= 1)
        return;
    TDiskItem &e = *it;
    e.LastDiskReadBytesPerSec = std::exchange(e.DiskReadBytesPerSec, reading.DiskReadBytesPerSec);
    e.LastDiskReadsPerSec = std::exchange(e.DiskReadsPerSec, reading.DiskReadsPerSec);
    e.LastDiskWriteBytesPerSec = std::exchange(e.DiskWriteBytesPerSec, reading.DiskWriteBytesPerSec);
    e.LastDiskWritesPerSec = std::exchange(e.DiskWritesPerSec, reading.DiskWritesPerSec);
    e.LastPercentDiskTime = std::exchange(e.PercentDiskTime, reading.PercentDiskTime);
    e.LastPercentDiskTime_Base = std::exchange(e.PercentDiskTime_Base, reading.PercentDiskTime_Base);
    e.LastPercentIdleTime = std::exchange(e.PercentIdleTime, reading.PercentIdleTime);
    e.LastPercentIdleTime_Base = std::exchange(e.PercentIdleTime_Base, reading.PercentIdleTime_Base);
    e.LastTimestamp_PerfTime = std::exchange(e.Timestamp_PerfTime, reading.Timestamp_PerfTime);
    // These are instant values rather than cumulative counters, so no previous reading is kept for
    // them.
    e.DiskQueueLength = reading.DiskQueueLength;
    e.Frequency_PerfTime = reading.Frequency_PerfTime;
    e.AvgDiskSecPerRead = reading.AvgDiskSecPerRead;
    e.AvgDiskSecPerWrite = reading.AvgDiskSecPerWrite;
}

// Returns a copy, so a caller can use it while the list changes. The scan is linear over all
// entries.
std::optional<TDiskItem> TDiskIoList::Find(const QString &name) const
{
    for (const TDiskItem &d : m_list)
        if (d.Name == name)
            return d;
    return std::nullopt;
}

namespace {

// The columns of a result by property name, ignoring letter case.
class Columns
{
public:
    // When two columns fold to the same name, QHash::insert keeps the later index.
    explicit Columns(const WqlResult &result)
    {
        for (int i = 0; i < result.columns.size(); ++i)
            m_index.insert(result.columns.at(i).name.toCaseFolded(), i);
    }
    // Gives -1 for a property the result does not have, which CounterOf turns into 0.
    int find(const char *name) const { return m_index.value(QString::fromLatin1(name).toCaseFolded(), -1); }

private:
    QHash<QString, int> m_index;
};

// A counter of a row as a whole number: 0 when it is missing, null or not a number.
quint64 CounterOf(const TVarArray &row, int column)
{
    // A column of -1 (an absent property) or one past the row's end both count as missing.
    if (column < 0 || column >= row.size() || row.at(column).isEmptyOrNull())
        return 0;
    bool ok = false;
    const quint64 v = row.at(column).toUInt64(&ok, QLocale::c());
    return ok ? v : 0;
}

// An average time in seconds from its raw counter and base at `frequency`; the raw counter
// itself when there is no frequency or base to divide by.
double AverageSeconds(quint64 raw, quint64 base, quint64 frequency)
{
    // Example: raw 20,000 at 10,000,000 ticks per second over a base of 4 operations gives 20,000
    // / 10,000,000 / 4 = 0.0005 seconds.
    if (frequency > 0 && base > 0)
        return double(raw) / double(frequency) / double(base);
    return double(raw);
}

} // namespace

// Takes no lock itself: CollectLogicalDrives calls it with io.Lock() held. Each row with a name
// becomes one call to io.Sample.
void GetDiskIoData(const WqlClassSet &classes, TDiskIoList &io)
{
    const QString method = QStringLiteral("GetDiskIoData");
    WriteLog(method, QString(), logDebug);
    const WqlResult r = RunWqlText(classes, QStringLiteral("select * from Win32_PerfRawData_PerfDisk_LogicalDisk"));
    // On a query error the list keeps its earlier readings, and the drives' rates come from those.
    if (!r.error.isEmpty()) {
        WriteLog(method, r.error, logError);
        return;
    }
    const Columns c(r);
    const int name = c.find("Name");
    for (const TVarArray &row : r.rows) {
        // Without a Name column no row can be matched to a drive, so every row is skipped and
        // logged.
        if (name < 0) {
            WriteLog(method, QStringLiteral("SProp not assigned"), logDebug);
            continue;
        }
        TDiskItem d;
        d.Name = row.at(name).isEmptyOrNull() ? QString() : row.at(name).toString(QLocale::c());
        // A row with no instance name could never be found by a mount point, so it is left out.
        if (d.Name.isEmpty())
            continue;
        auto counter = [&](const char *property) { return CounterOf(row, c.find(property)); };
        d.Frequency_PerfTime = counter("Frequency_PerfTime");
        d.DiskReadBytesPerSec = counter("DiskReadBytesPerSec");
        d.DiskReadsPerSec = counter("DiskReadsPerSec");
        d.DiskWriteBytesPerSec = counter("DiskWriteBytesPerSec");
        d.DiskWritesPerSec = counter("DiskWritesPerSec");
        d.AvgDiskSecPerRead = AverageSeconds(counter("AvgDiskSecPerRead"), counter("AvgDiskSecPerRead_Base"), d.Frequency_PerfTime);
        d.AvgDiskSecPerWrite = AverageSeconds(counter("AvgDiskSecPerWrite"), counter("AvgDiskSecPerWrite_Base"), d.Frequency_PerfTime);
        d.DiskQueueLength = counter("CurrentDiskQueueLength");
        d.PercentDiskTime = counter("PercentDiskTime");
        d.PercentDiskTime_Base = counter("PercentDiskTime_Base");
        d.PercentIdleTime = counter("PercentIdleTime");
        d.PercentIdleTime_Base = counter("PercentIdleTime_Base");
        d.Timestamp_PerfTime = counter("Timestamp_PerfTime");
        io.Sample(d);
    }
}

namespace {

// Splits on spaces and drops empty parts, so "a  b" gives ["a", "b"]. The default exclude text
// "ab" has no space and becomes the single entry "ab".
QStringList MountList(const QString &option)
{
    return option.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

void CollectLogicalDrives(TConfigItem &item, const TDriveReader &reader, TDiskIoList &io, const WqlClassSet &classes)
{
    const QString method = QStringLiteral("GetLogicalDrives2");
    WriteLog(method, QString(), logDebug);
    // The lock covers both the refresh and every Find, so the rows of one run see one consistent
    // state of the list, even with several items running at once.
    std::lock_guard<std::mutex> guard(io.Lock());
    // Rows stop at 26 by default. Drives that are filtered out do not count toward the limit.
    const int max = OptionInt(item, QStringLiteral("max"), 26);
    const QStringList include = MountList(OptionText(item, QStringLiteral("include")));
    const QStringList exclude = MountList(OptionText(item, QStringLiteral("exclude"), QStringLiteral("ab")));
    const bool diskIo = OptionBool(item, QStringLiteral("diskio"), true);
    const qint64 minSize = OptionInt64(item, QStringLiteral("drive-size"), 0);

    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles,
                   {"drive", "file system", "volume", "serial", "total size", "used size", "used pct", "free size",
                    "free pct", "size available", "read bytes per sec", "reads per sec", "write bytes per sec",
                    "writes per sec", "avg sec per read", "avg sec per write", "queue length", "pct disk time",
                    "pct idle time"});

    if (diskIo)
        GetDiskIoData(classes, io);

    // Exclusion applies after inclusion, so a mount point in both lists is left out.
    for (const TLogicalDrive &d : reader.ReadLogicalDrives()) {
        if (item.RawData.RawValues.size() >= max)
            break;
        if ((!include.isEmpty() && !include.contains(d.MountPoint)) || exclude.contains(d.MountPoint))
            continue;
        // When the space cannot be read, the drive still gets a row with zero sizes. With a
        // positive "drive-size" it is skipped instead, because 0 is below the limit.
        const std::optional<TDriveSpace> space = reader.ReadSpace(d.MountPoint);
        const TDriveSpace s = space.value_or(TDriveSpace{});
        // Total is clamped to the largest qint64 before the comparison, so a huge total cannot
        // turn negative and fall below minSize.
        if (qint64(std::min<quint64>(s.Total, quint64(std::numeric_limits<qint64>::max()))) < minSize)
            continue;

        const double total = double(s.Total);
        const double free = double(s.Free);
        const double used = total - free;
        TVarArray row(19);
        row[0] = d.MountPoint;
        // Without readable space the file system shows as unknown and the volume label is left
        // empty.
        row[1] = space && !d.FsType.isEmpty() ? d.FsType : TextStrings()->unknown;
        row[2] = space ? reader.ReadLabel(d) : QString();
        row[3] = quint64(s.FsId);
        row[4] = total;
        row[5] = used;
        // Example: total 100 GB with 25 GB free gives used 75 GB, used pct 75 and free pct 25. A
        // total of 0 gives 0 for both percentages.
        row[6] = total > 0 ? used * 100.0 / total : 0.0;
        row[7] = free;
        row[8] = total > 0 ? free * 100.0 / total : 0.0;
        row[9] = double(s.Available);
        // Columns 10 to 18 stay at zero when disk I/O is off or the drive has no usable counters.
        for (int i = 10; i < 19; ++i)
            row[i] = 0.0;
        // Queue length is stored as an integer, the same type it gets from the counters below.
        row[16] = quint64(0);

        if (diskIo) {
            // The counters of exactly this logical disk: its instance is named by its mount point.
            const std::optional<TDiskItem> di = io.Find(d.MountPoint);
            const quint64 frequency = di ? di->Frequency_PerfTime : 0;
            // Whole seconds between the two readings, rounded down. Example: a timestamp delta of
            // 35,000,000 at 10,000,000 per second gives 3 seconds. With a read-byte delta of
            // 3,000,000, column 10 is then 1,000,000.
            const quint64 seconds = frequency ? CounterDelta(di->Timestamp_PerfTime, di->LastTimestamp_PerfTime) / frequency : 0;
            if (di && seconds != 0) {
                row[10] = double(CounterDelta(di->DiskReadBytesPerSec, di->LastDiskReadBytesPerSec)) / double(seconds);
                row[11] = double(CounterDelta(di->DiskReadsPerSec, di->LastDiskReadsPerSec)) / double(seconds);
                row[12] = double(CounterDelta(di->DiskWriteBytesPerSec, di->LastDiskWriteBytesPerSec)) / double(seconds);
                row[13] = double(CounterDelta(di->DiskWritesPerSec, di->LastDiskWritesPerSec)) / double(seconds);
                row[14] = di->AvgDiskSecPerRead;
                row[15] = di->AvgDiskSecPerWrite;
                row[16] = di->DiskQueueLength;
                // A base that did not move (a disk without counters) gives 0 for its drive alone.
                const quint64 busyBase = CounterDelta(di->PercentDiskTime_Base, di->LastPercentDiskTime_Base);
                const quint64 idleBase = CounterDelta(di->PercentIdleTime_Base, di->LastPercentIdleTime_Base);
                if (busyBase == 0 || idleBase == 0)
                    WriteLog(method, d.MountPoint + QStringLiteral(": the time base of the disk counters did not move"), logDebug);
                row[17] = TimePercent(CounterDelta(di->PercentDiskTime, di->LastPercentDiskTime), busyBase);
                row[18] = TimePercent(CounterDelta(di->PercentIdleTime, di->LastPercentIdleTime), idleBase);
            }
        }
        SetDataArray(item.RawData.RawValues, row, true);
    }
}

// Built on first use and shared by every LOGICALDRIVES item for the life of the process.
TDiskIoList &DiskIoList()
{
    static TDiskIoList list;
    return list;
}

void CollectLogicalDrives(TConfigItem &item, const TDriveReader &reader, TDiskIoList &io, quint64 nowMs)
{
    // The fixed clock makes the disk classes report a chosen time, so elapsed seconds can be set
    // exactly.
    const TDiskClasses classes(reader.Root(), [nowMs] { return nowMs; });
    CollectLogicalDrives(item, reader, io, classes);
}

void GetLogicalDrives2(PConfigItem pItem)
{
    // A null item does nothing.
    if (pItem)
        CollectLogicalDrives(*pItem, TDriveReader(), DiskIoList(), LinuxClasses());
}
