#include "providers/LogicalDrives.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "core/Ticks.h"

#include <cmath>
#include <exception>

quint64 CounterDelta(quint64 now, quint64 before)
{
    if (now >= before)
        return now - before;
    if (before <= 0xFFFFFFFFull)
        return (now + 0x100000000ull - before) & 0xFFFFFFFFull;
    return 0;
}

void TDiskIoList::Sample(const QList<TDiskCounters> &counters, quint64 nowMs)
{
    for (const TDiskCounters &c : counters) {
        TDiskItem fresh;
        fresh.Name = c.Name;
        fresh.DiskReadBytes = c.SectorsRead * 512;
        fresh.DiskReads = c.Reads;
        fresh.DiskWriteBytes = c.SectorsWritten * 512;
        fresh.DiskWrites = c.Writes;
        fresh.BusyMs = c.MsBusy;
        fresh.Timestamp = nowMs;
        fresh.DiskQueueLength = c.InFlight;
        // Averages over the device's lifetime, as the raw average counters give them.
        fresh.AvgDiskSecPerRead = c.Reads ? double(c.MsReading) / 1000.0 / double(c.Reads) : 0.0;
        fresh.AvgDiskSecPerWrite = c.Writes ? double(c.MsWriting) / 1000.0 / double(c.Writes) : 0.0;

        auto it = std::find_if(m_list.begin(), m_list.end(), [&](const TDiskItem &d) { return d.Name == c.Name; });
        if (it == m_list.end()) {
            fresh.LastDiskReadBytes = fresh.DiskReadBytes;
            fresh.LastDiskReads = fresh.DiskReads;
            fresh.LastDiskWriteBytes = fresh.DiskWriteBytes;
            fresh.LastDiskWrites = fresh.DiskWrites;
            fresh.LastBusyMs = fresh.BusyMs;
            fresh.LastTimestamp = fresh.Timestamp;
            m_list.append(fresh);
            continue;
        }
        if ((nowMs - std::min(nowMs, it->Timestamp)) / 1000 <= 1)
            continue;
        fresh.LastDiskReadBytes = it->DiskReadBytes;
        fresh.LastDiskReads = it->DiskReads;
        fresh.LastDiskWriteBytes = it->DiskWriteBytes;
        fresh.LastDiskWrites = it->DiskWrites;
        fresh.LastBusyMs = it->BusyMs;
        fresh.LastTimestamp = it->Timestamp;
        *it = fresh;
    }
}

std::optional<TDiskItem> TDiskIoList::Find(const QString &name) const
{
    for (const TDiskItem &d : m_list)
        if (d.Name == name)
            return d;
    return std::nullopt;
}

namespace {

QStringList MountList(const QString &option)
{
    return option.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

void CollectLogicalDrives(TConfigItem &item, const TDriveReader &reader, TDiskIoList &io, quint64 nowMs)
{
    const QString method = QStringLiteral("GetLogicalDrives2");
    WriteLog(method, QString(), logDebug);
    std::lock_guard<std::mutex> guard(io.Lock());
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

    QList<TDiskCounters> counters;
    if (diskIo) {
        counters = reader.ReadDiskStats();
        io.Sample(counters, nowMs);
    }

    for (const TLogicalDrive &d : reader.ReadLogicalDrives()) {
        if (item.RawData.RawValues.size() >= max)
            break;
        if ((!include.isEmpty() && !include.contains(d.MountPoint)) || exclude.contains(d.MountPoint))
            continue;
        const std::optional<TDriveSpace> space = reader.ReadSpace(d.MountPoint);
        const TDriveSpace s = space.value_or(TDriveSpace{});
        if (qint64(std::min<quint64>(s.Total, quint64(std::numeric_limits<qint64>::max()))) < minSize)
            continue;

        const double total = double(s.Total);
        const double free = double(s.Free);
        const double used = total - free;
        TVarArray row(19);
        row[0] = d.MountPoint;
        row[1] = space && !d.FsType.isEmpty() ? d.FsType : TextStrings()->unknown;
        row[2] = space ? reader.ReadLabel(d) : QString();
        row[3] = quint64(s.FsId);
        row[4] = total;
        row[5] = used;
        row[6] = total > 0 ? used * 100.0 / total : 0.0;
        row[7] = free;
        row[8] = total > 0 ? free * 100.0 / total : 0.0;
        row[9] = double(s.Available);
        for (int i = 10; i < 19; ++i)
            row[i] = 0.0;
        row[16] = quint64(0);

        if (diskIo) {
            // The counters of exactly the mounted device, found by its device number.
            QString device;
            for (const TDiskCounters &c : std::as_const(counters))
                if (c.Major == d.Major && c.Minor == d.Minor)
                    device = c.Name;
            const std::optional<TDiskItem> di = device.isEmpty() ? std::nullopt : io.Find(device);
            const quint64 elapsedMs = di ? CounterDelta(di->Timestamp, di->LastTimestamp) : 0;
            const quint64 seconds = elapsedMs / 1000;
            if (di && seconds != 0) {
                row[10] = double(CounterDelta(di->DiskReadBytes, di->LastDiskReadBytes)) / double(seconds);
                row[11] = double(CounterDelta(di->DiskReads, di->LastDiskReads)) / double(seconds);
                row[12] = double(CounterDelta(di->DiskWriteBytes, di->LastDiskWriteBytes)) / double(seconds);
                row[13] = double(CounterDelta(di->DiskWrites, di->LastDiskWrites)) / double(seconds);
                row[14] = di->AvgDiskSecPerRead;
                row[15] = di->AvgDiskSecPerWrite;
                row[16] = di->DiskQueueLength;
                // Busy time against elapsed time; a base that did not move gives 0.
                const double busy = std::min(double(CounterDelta(di->BusyMs, di->LastBusyMs)), double(elapsedMs));
                row[17] = elapsedMs ? std::nearbyint(busy / double(elapsedMs) * 100.0) : 0.0;
                row[18] = elapsedMs ? std::nearbyint((double(elapsedMs) - busy) / double(elapsedMs) * 100.0) : 0.0;
            }
        }
        SetDataArray(item.RawData.RawValues, row, true);
    }
}

TDiskIoList &DiskIoList()
{
    static TDiskIoList list;
    return list;
}

void GetLogicalDrives2(PConfigItem pItem)
{
    if (pItem)
        CollectLogicalDrives(*pItem, TDriveReader(), DiskIoList(), TickCount64());
}
