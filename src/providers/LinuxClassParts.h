#pragma once

#include "providers/LinuxClasses.h"

// The classes that make up TLinuxClasses, one file each.
std::shared_ptr<const WqlClass> MakeOperatingSystemClass(const QString &root, TProcessTable &processes,
                                                         TLinuxClasses::TClock now);
std::shared_ptr<const WqlClass> MakeProcessClass(TProcessTable &processes);
// Milliseconds since the system started, the clock of the rate classes.
using TTickClock = std::function<quint64()>;
std::shared_ptr<const WqlClass> MakeSystemPerformanceClass(const QString &root, TTickClock ticks);
std::shared_ptr<const WqlClass> MakeMemoryPerformanceClass(const QString &root);

// A CIM datetime of a UTC time, in the local offset; null for an invalid time.
Variant CimLocalDateTime(const QDateTime &utc);
// The machine's boot time from `root`/proc/stat, UTC; invalid when it cannot be read.
QDateTime ReadBootTime(const QString &root);
