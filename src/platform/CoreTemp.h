#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The temperature block that a separate temperature-monitoring program publishes, and the
// same facts gathered from the kernel's hardware monitors when no such program runs.

// The name the monitoring program publishes its block under.
constexpr char CoreTempBlockName[] = "/CoreTempMappingObject";
constexpr qsizetype CoreTempBlockSize = 2686;
constexpr int CoreTempTjMaxSlots = 128;
constexpr int CoreTempTemperatureSlots = 256;

// The reading the CORETEMP item shows.
struct TCoreTempReading
{
    double Temperature = 0; // the highest core temperature
    bool Fahrenheit = false;
    quint32 CoresPerPackage = 0;
    quint32 Packages = 0;
    QString CpuName;
};

// Reads the named POSIX shared-memory block. Opening never blocks or follows a link, the
// object must be a regular block of at least CoreTempBlockSize bytes, and the bytes are
// copied out with pread, so a publisher that shrinks the block meanwhile cannot fault us.
// Returns false with the reason in *error when there is no usable block; *exists tells
// whether a block of that name was there at all.
bool ReadCoreTempBlock(const QString &name, QByteArray &block, bool *exists = nullptr, QString *error = nullptr);

// Evaluates a block of CoreTempBlockSize bytes. False, with the reason in *error, when the
// package or core count is 0 or a core index passes the bounds of the temperature (256) or,
// in delta mode, of the TjMax (128) array; temperatures that are not finite are skipped.
bool EvaluateCoreTempBlock(const QByteArray &block, TCoreTempReading &out, QString *error = nullptr);

// One temperature sensor of a hardware monitor, in degrees Celsius.
struct THwmonSensor
{
    QString Label;
    double Input = 0;
    double Critical = 0; // 0 when the monitor gives none
};

struct THwmonChip
{
    QString Name; // "coretemp", "k10temp" or "zenpower"
    QList<THwmonSensor> Sensors;
};

// The processor temperature monitors under `root`/sys/class/hwmon, in name order.
QList<THwmonChip> ReadCpuHwmonChips(const QString &root = QStringLiteral("/"));

// The highest core temperature of the chips: sensors labelled "Core N", "Tccd N" or "Tdie"
// when there are any, otherwise every sensor of the chip. False when there is no reading.
bool HighestCoreTemperature(const QList<THwmonChip> &chips, double &out);
