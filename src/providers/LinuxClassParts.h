#pragma once

#include "providers/LinuxClasses.h"

#include <optional>

// The classes that make up TLinuxClasses, one file each.
std::shared_ptr<const WqlClass> MakeOperatingSystemClass(const QString &root, TProcessTable &processes,
                                                         TLinuxClasses::TClock now);
std::shared_ptr<const WqlClass> MakeProcessClass(TProcessTable &processes);
// `sessionUser` gives the user name of the machine's session (empty when unknown).
std::shared_ptr<const WqlClass> MakeComputerSystemClass(const QString &root, std::function<QString()> sessionUser);
std::shared_ptr<const WqlClass> MakeProcessorClass(const QString &root);
std::shared_ptr<const WqlClass> MakeBiosClass(const QString &root);
std::shared_ptr<const WqlClass> MakeBaseBoardClass(const QString &root);
std::shared_ptr<const WqlClass> MakeThermalZoneClass(const QString &root);
// Milliseconds since the system started, the clock of the rate classes.
using TTickClock = std::function<quint64()>;
std::shared_ptr<const WqlClass> MakeSystemPerformanceClass(const QString &root, TTickClock ticks);
std::shared_ptr<const WqlClass> MakeMemoryPerformanceClass(const QString &root);

// A CIM datetime of a UTC time, in the local offset; null for an invalid time.
Variant CimLocalDateTime(const QDateTime &utc);
// The machine's boot time from `root`/proc/stat, UTC; invalid when it cannot be read.
QDateTime ReadBootTime(const QString &root);

// A temperature in millidegrees Celsius in the thermal class's unit, tenths of a kelvin,
// rounded; null for nothing, below absolute zero or past the range of uint32.
Variant TenthsOfKelvin(std::optional<qint64> milliCelsius);
