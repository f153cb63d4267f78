#pragma once

#include "core/ItemModel.h"
#include "platform/Drives.h"

#include <QList>

#include <mutex>
#include <optional>

// The activity counters of one block device, kept between LOGICALDRIVES runs.
struct TDiskItem
{
    QString Name; // kernel device name, e.g. "sda1", "dm-0"
    quint64 DiskReadBytes = 0, DiskReads = 0, DiskWriteBytes = 0, DiskWrites = 0, BusyMs = 0, Timestamp = 0;
    quint64 LastDiskReadBytes = 0, LastDiskReads = 0, LastDiskWriteBytes = 0, LastDiskWrites = 0, LastBusyMs = 0,
            LastTimestamp = 0;
    quint64 DiskQueueLength = 0;
    double AvgDiskSecPerRead = 0;
    double AvgDiskSecPerWrite = 0;
};

// The process-wide list of TDiskItem shared by all LOGICALDRIVES items, with its own lock.
class TDiskIoList
{
public:
    // Takes one reading of the counters at `nowMs` (milliseconds since boot). An entry moves
    // its counters to the "Last" fields only when at least two whole seconds have passed
    // since its last update.
    void Sample(const QList<TDiskCounters> &counters, quint64 nowMs);
    std::optional<TDiskItem> Find(const QString &name) const;
    std::mutex &Lock() { return m_lock; }

private:
    std::mutex m_lock;
    QList<TDiskItem> m_list;
};

// The difference of two readings of a kernel counter. The time counters of /proc/diskstats
// are 32-bit milliseconds and wrap after 49.7 days: a 32-bit value that went back wrapped.
// Any other counter that went back was reset and counts as 0.
quint64 CounterDelta(quint64 now, quint64 before);

void CollectLogicalDrives(TConfigItem &item, const TDriveReader &reader, TDiskIoList &io, quint64 nowMs);
TDiskIoList &DiskIoList();
void GetLogicalDrives2(PConfigItem pItem);
