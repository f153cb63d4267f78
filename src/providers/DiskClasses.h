#pragma once

#include "providers/WqlEngine.h"

#include <QString>

#include <functional>
#include <memory>

// The disk classes over the drive readers of one root ("/" on the live system, a fixture tree
// in the tests): logical disks (mounted local file systems), disk drives, their partitions,
// the two associations between them and the raw disk counters of the logical disks.
//
// A partition's DeviceID and Name read "Disk #<disk index>, Partition #<number>", where the
// number is the kernel's partition number (1 for sda1). A disk without a partition table
// whose whole device holds a file system (or a device stacked on it) has one partition
// object of number 0 that spans the disk.
//
// The counter class counts time in milliseconds (Frequency_PerfTime is 1000) on the clock
// `ticks` gives (milliseconds since boot); its time counters come from the kernel, which
// counts them in 32 bits, so they wrap at 2^32.
class TDiskClasses : public WqlClassSet
{
public:
    using TTicks = std::function<quint64()>;

    explicit TDiskClasses(const QString &root, TTicks ticks = {});

    const WqlClass *findClass(const QString &name) const override;
    QList<WqlAssociation> associations() const override;

    const QList<std::shared_ptr<const WqlClass>> &classes() const { return m_classes; }

private:
    QList<std::shared_ptr<const WqlClass>> m_classes;
};

// The frequency of the counter class's timestamps and time counters.
inline constexpr quint64 kDiskPerfFrequency = 1000;

// The counter class on its own (the set above includes it).
std::shared_ptr<const WqlClass> MakeLogicalDiskPerfClass(const QString &root, TDiskClasses::TTicks ticks);
