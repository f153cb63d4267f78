#pragma once

#include "core/ItemModel.h"
#include "platform/Drives.h"

#include <QList>

#include <mutex>
#include <optional>

class WqlClassSet;

// The raw counters of one logical disk, kept between LOGICALDRIVES runs: the current reading
// and the one before it.
struct TDiskItem
{
    QString Name; // the counter instance: a mount point, or "_Total"
    quint64 DiskReadBytesPerSec = 0, DiskReadsPerSec = 0, DiskWriteBytesPerSec = 0, DiskWritesPerSec = 0;
    quint64 PercentDiskTime = 0, PercentDiskTime_Base = 0, PercentIdleTime = 0, PercentIdleTime_Base = 0;
    quint64 Timestamp_PerfTime = 0, Frequency_PerfTime = 0;
    quint64 LastDiskReadBytesPerSec = 0, LastDiskReadsPerSec = 0, LastDiskWriteBytesPerSec = 0, LastDiskWritesPerSec = 0;
    quint64 LastPercentDiskTime = 0, LastPercentDiskTime_Base = 0, LastPercentIdleTime = 0, LastPercentIdleTime_Base = 0;
    quint64 LastTimestamp_PerfTime = 0;
    quint64 DiskQueueLength = 0;
    double AvgDiskSecPerRead = 0;   // seconds
    double AvgDiskSecPerWrite = 0;
};

// The process-wide list of TDiskItem shared by all LOGICALDRIVES items, with its own lock.
class TDiskIoList
{
public:
    // Takes one reading of a logical disk's counters. A disk seen before moves its counters to
    // the "Last" fields only when at least two whole seconds (of its counters' frequency) have
    // passed since its last update; a new one starts with both readings equal.
    void Sample(const TDiskItem &reading);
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

// A percentage of time from the differences of a time counter and of its base, rounded half
// to even. A base that did not move gives 0; a counter that moved more than its base counts
// as the whole base, and one that stepped back (a wrap-sized difference) as nothing.
double TimePercent(quint64 counterDelta, quint64 baseDelta);

// Reads the raw counters of the logical disks from the counter class of `classes` into `io`.
void GetDiskIoData(const WqlClassSet &classes, TDiskIoList &io);

// LOGICALDRIVES: the drives and sizes from `reader`, the disk activity from the counter class
// of `classes`.
void CollectLogicalDrives(TConfigItem &item, const TDriveReader &reader, TDiskIoList &io, const WqlClassSet &classes);
// The same with the disk classes of the reader's root, their clock standing at `nowMs`.
void CollectLogicalDrives(TConfigItem &item, const TDriveReader &reader, TDiskIoList &io, quint64 nowMs);
TDiskIoList &DiskIoList();
void GetLogicalDrives2(PConfigItem pItem);
