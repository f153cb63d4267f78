#pragma once

#include <QList>
#include <QString>

#include <optional>

// The kernel's thermal zones, `root`/sys/class/thermal/thermal_zoneN. Temperatures are in
// millidegrees Celsius, as the kernel gives them.

// The numbers N of the zones, ascending.
QList<int> ListThermalZones(const QString &root = QStringLiteral("/"));

// The facts of one zone, each read when asked for; nothing when its file cannot be read or
// does not hold what it should.
class TThermalZoneReader
{
public:
    TThermalZoneReader(int zone, const QString &root = QStringLiteral("/"));
    // "acpitz", "x86_pkg_temp"...; empty when unknown.
    QString Type() const;
    std::optional<qint64> Temperature() const;
    // The temperature of the zone's first trip point of that type ("critical", "passive"...).
    std::optional<qint64> TripPoint(const QString &type) const;
    // Whether the kernel watches the zone ("enabled"/"disabled" of its mode file).
    std::optional<bool> Enabled() const;

private:
    QString m_dir;
};

// A temperature as the kernel writes it: a signed decimal number, blanks around it allowed.
std::optional<qint64> ParseMilliCelsius(const QString &text);
