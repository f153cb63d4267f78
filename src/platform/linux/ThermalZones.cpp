/*
 * Lists the thermal zones under /sys/class/thermal, below an optional root, and reads a zone's
 * type, temperature, trip points and mode from the files in its directory. Each TThermalZoneReader
 * call reads its files afresh. Temperatures come back as the integers written in the files, with
 * no scaling.
 */
#include "platform/ThermalZones.h"

#include "platform/linux/PseudoFile.h"

#include <QDir>

#include <algorithm>

QList<int> ListThermalZones(const QString &root)
{
    const QString base = RootedPath(root, "/sys/class/thermal");
    QList<int> zones;
    for (const QString &name : QDir(base).entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        // Character 12 is the first one after "thermal_zone". Only names that go on with a digit
        // there count: "thermal_zone7" gives 7, and "thermal_zone" gives nothing.
        const int n = QStringView(name).mid(12).toInt(&ok);
        if (ok && n >= 0 && name.size() > 12 && name.at(12).isDigit())
            zones.append(n);
    }
    // Numeric order, so zone 10 comes after zone 2.
    std::sort(zones.begin(), zones.end());
    return zones;
}

TThermalZoneReader::TThermalZoneReader(int zone, const QString &root)
    : m_dir(RootedPath(root, "/sys/class/thermal/") + QStringLiteral("thermal_zone%1/").arg(zone))
{
}

QString TThermalZoneReader::Type() const
{
    return ReadFirstLine(m_dir + QStringLiteral("type")).value_or(QString());
}

std::optional<qint64> TThermalZoneReader::Temperature() const
{
    const std::optional<QString> text = ReadFirstLine(m_dir + QStringLiteral("temp"));
    return text ? ParseMilliCelsius(*text) : std::nullopt;
}

std::optional<qint64> TThermalZoneReader::TripPoint(const QString &type) const
{
    // The kernel numbers a zone's trip points from 0 without gaps.
    for (int i = 0; i < 256; ++i) {
        const QString prefix = m_dir + QStringLiteral("trip_point_%1_").arg(i);
        // The first index with no type file ends the search, and at most 256 indices are tried.
        // The first trip point whose type is exactly `type`, such as "critical", gives its
        // temperature.
        const std::optional<QString> t = ReadFirstLine(prefix + QStringLiteral("type"));
        if (!t)
            break;
        if (*t == type) {
            const std::optional<QString> temp = ReadFirstLine(prefix + QStringLiteral("temp"));
            return temp ? ParseMilliCelsius(*temp) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<bool> TThermalZoneReader::Enabled() const
{
    const std::optional<QString> mode = ReadFirstLine(m_dir + QStringLiteral("mode"));
    // A missing file or any other text gives nullopt.
    if (mode == QLatin1String("enabled"))
        return true;
    if (mode == QLatin1String("disabled"))
        return false;
    return std::nullopt;
}

std::optional<qint64> ParseMilliCelsius(const QString &text)
{
    bool ok = false;
    // Surrounding blanks are ignored. An empty or non-numeric text gives nullopt.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}
