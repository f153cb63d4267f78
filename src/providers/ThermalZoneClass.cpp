/*
 * Lists the thermal zones found under a root as objects of one class with five properties.
 * ThermalZoneClass asks ListThermalZones for the zone numbers at each enumeration and builds a
 * ThermalZone for each, which owns a TThermalZoneReader and reads a file only when a property asks
 * for it. TenthsOfKelvin converts the reader's millidegrees Celsius into the tenths of a kelvin
 * the class declares, or null when the reading is out of range.
 */
#include "platform/ThermalZones.h"
#include "providers/LinuxClassParts.h"

#include <optional>

namespace {

// The enum follows the order of Properties(), one entry per property.
enum Prop { pActive, pCriticalTripPoint, pCurrentTemperature, pInstanceName, pPassiveTripPoint };

const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    static const QList<WqlProperty> props = {
        {QStringLiteral("Active"), Boolean},
        {QStringLiteral("CriticalTripPoint"), UInt32},
        {QStringLiteral("CurrentTemperature"), UInt32},
        {QStringLiteral("InstanceName"), String},
        {QStringLiteral("PassiveTripPoint"), UInt32},
    };
    return props;
}

// One zone. Its files are read when a property asks for them.
class ThermalZone : public WqlObject
{
public:
    ThermalZone(int number, const QString &root) : m_number(number), m_reader(number, root) {}

    Variant value(int property) const override
    {
        switch (property) {
        case pInstanceName: {
            // Example: type "acpitz" for zone 0 gives "acpitz_0"; an empty type gives
            // "thermal_zone0".
            const QString type = m_reader.Type();
            return Variant(type.isEmpty() ? QStringLiteral("thermal_zone%1").arg(m_number)
                                          : QStringLiteral("%1_%2").arg(type).arg(m_number));
        }
        case pCurrentTemperature:
            return TenthsOfKelvin(m_reader.Temperature());
        case pCriticalTripPoint:
            return TenthsOfKelvin(m_reader.TripPoint(QStringLiteral("critical")));
        case pPassiveTripPoint:
            return TenthsOfKelvin(m_reader.TripPoint(QStringLiteral("passive")));
        case pActive: {
            const std::optional<bool> enabled = m_reader.Enabled();
            // Null when the reader has no enabled state for the zone.
            return enabled ? Variant(*enabled) : Variant::null();
        }
        default:
            return Variant::null();
        }
    }

private:
    const int m_number;
    const TThermalZoneReader m_reader;
};

} // namespace

Variant TenthsOfKelvin(std::optional<qint64> milliCelsius)
{
    // Nothing below absolute zero, nothing past the type's range: such text is no reading.
    if (!milliCelsius || *milliCelsius < -273150 || *milliCelsius > (qint64(1) << 50))
        return Variant::null();
    // Adding 50 rounds to the nearest tenth. Example: 45000 gives (45000 + 273150 + 50) / 100 =
    // 3182, that is 318.2 K; -273150 gives 0. The bound of 2^50 above keeps this sum from
    // overflowing.
    const qint64 tenths = (*milliCelsius + 273150 + 50) / 100;
    // Readings that fit a qint64 but not a uint32 are null, not cut short.
    if (tenths > qint64(0xFFFFFFFFll))
        return Variant::null();
    return Variant(quint32(tenths));
}

namespace {

class ThermalZoneClass : public WqlClass
{
public:
    explicit ThermalZoneClass(const QString &root) : m_root(root) {}

    QString name() const override { return QStringLiteral("MSAcpi_ThermalZoneTemperature"); }
    QList<WqlProperty> properties() const override { return Properties(); }

    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        for (int zone : ListThermalZones(m_root)) {
            const ThermalZone object(zone, m_root);
            // Enumeration stops as soon as the visitor returns false; later zones are not built.
            if (!visit(object))
                break;
        }
    }

private:
    const QString m_root;
};

} // namespace

std::shared_ptr<const WqlClass> MakeThermalZoneClass(const QString &root)
{
    return std::make_shared<ThermalZoneClass>(root);
}
