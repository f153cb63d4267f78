/*
 * Exposes the firmware's DMI facts as two WQL classes, Win32_BIOS and Win32_BaseBoard, each a
 * DmiClass that holds only the tree root. Enumerating a class yields one object when HasDmiTable
 * finds the table under that root, and none otherwise. The object also keeps just the root, so
 * each value() call reads its DMI field afresh and nothing is cached between properties. Text
 * fields pass through unchanged, release numbers are split into two bytes and the BIOS date
 * becomes a CIM datetime. Anything that cannot be read or is not in the expected form becomes
 * null.
 */
#include "platform/Identity.h"
#include "providers/CimDateTime.h"
#include "providers/LinuxClassParts.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <optional>

// Win32_BIOS and Win32_BaseBoard: the firmware's DMI table. A machine without one (most ARM
// boards, some virtual machines) has no objects of either class; a field that cannot be read
// (the serial numbers are readable by root only) is null.

namespace {

Variant Field(const char *field, const QString &root)
{
    // Any field that ReadDmiField cannot supply becomes null, not empty text.
    const std::optional<QString> v = ReadDmiField(field, root);
    return v ? Variant(*v) : Variant::null();
}

// "2.12" as its two numbers of up to 255 each.
std::optional<std::pair<quint8, quint8>> ReleaseNumbers(const QString &root, const char *field)
{
    const std::optional<QString> v = ReadDmiField(field, root);
    if (!v)
        return std::nullopt;
    // Only one to three digits, a full stop and one to three digits match: "2.12" gives (2, 12),
    // while "2", "2.12a" or "v2.1" give no value. Three digits still allow up to 999, so the range
    // check below must come before the narrowing to quint8; "3.300" yields nothing.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = re.match(*v);
    if (!m.hasMatch())
        return std::nullopt;
    const int major = m.captured(1).toInt(), minor = m.captured(2).toInt();
    if (major > 255 || minor > 255)
        return std::nullopt;
    return std::pair{quint8(major), quint8(minor)};
}

// A DMI date, "MM/DD/YYYY", as a CIM datetime of that day's midnight at offset 0.
Variant DmiDate(const QString &root, const char *field)
{
    const std::optional<QString> v = ReadDmiField(field, root);
    if (!v)
        return Variant::null();
    // Text that is not in MM/dd/yyyy form, or that names an impossible day, makes the date invalid
    // and the property null.
    const QDate date = QDate::fromString(*v, QStringLiteral("MM/dd/yyyy"));
    if (!date.isValid())
        return Variant::null();
    // The offset is fixed at zero, not the machine's local offset.
    return Variant(CimDateTimeText(QDateTime(date, QTime(0, 0), QTimeZone::utc())));
}

// One object when the table exists, its values read as they are asked for.
template <typename Object>
class DmiClass : public WqlClass
{
public:
    DmiClass(QString name, const QList<WqlProperty> &props, const QString &root)
        : m_name(std::move(name)), m_props(props), m_root(root)
    {
    }

    QString name() const override { return m_name; }
    QList<WqlProperty> properties() const override { return m_props; }

    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        // This is checked on every enumeration, so the object count, 0 or 1, follows the table's
        // presence at the time of the query.
        if (!HasDmiTable(m_root))
            return;
        // The object reads its fields when visit asks for them, not here.
        const Object object(m_root);
        visit(object);
    }

private:
    const QString m_name;
    const QList<WqlProperty> m_props;
    const QString m_root;
};

namespace bios {

// These values are positions in Properties(), and value() receives them as its argument, so the
// enum and the list must stay in the same order.
enum Prop {
    pCaption, pDescription, pEmbeddedControllerMajorVersion, pEmbeddedControllerMinorVersion, pManufacturer,
    pName, pReleaseDate, pSerialNumber, pSMBIOSBIOSVersion, pSystemBiosMajorVersion, pSystemBiosMinorVersion,
    pVersion,
};

const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    static const QList<WqlProperty> props = {
        {QStringLiteral("Caption"), String},
        {QStringLiteral("Description"), String},
        {QStringLiteral("EmbeddedControllerMajorVersion"), UInt8},
        {QStringLiteral("EmbeddedControllerMinorVersion"), UInt8},
        {QStringLiteral("Manufacturer"), String},
        {QStringLiteral("Name"), String},
        {QStringLiteral("ReleaseDate"), DateTime},
        {QStringLiteral("SerialNumber"), String},
        {QStringLiteral("SMBIOSBIOSVersion"), String},
        {QStringLiteral("SystemBiosMajorVersion"), UInt8},
        {QStringLiteral("SystemBiosMinorVersion"), UInt8},
        {QStringLiteral("Version"), String},
    };
    return props;
}

class Bios : public WqlObject
{
public:
    explicit Bios(const QString &root) : m_root(root) {}

    Variant value(int property) const override
    {
        // Caption, Description, Name and SMBIOSBIOSVersion all report the same bios_version text.
        // Version has no case of its own and falls to null.
        switch (property) {
        case pCaption:
        case pDescription:
        case pName:
        case pSMBIOSBIOSVersion:
            return Field("bios_version", m_root);
        case pManufacturer:
            return Field("bios_vendor", m_root);
        case pSerialNumber:
            return Field("product_serial", m_root);
        case pReleaseDate:
            return DmiDate(m_root, "bios_date");
        case pSystemBiosMajorVersion:
        // Both halves parse the same field: a bios_release of "5.17" gives 5 for the major
        // property and 17 for the minor. A field that ReleaseNumbers rejects makes both null.
        case pSystemBiosMinorVersion: {
            const auto r = ReleaseNumbers(m_root, "bios_release");
            return r ? Variant(property == pSystemBiosMajorVersion ? r->first : r->second) : Variant::null();
        }
        case pEmbeddedControllerMajorVersion:
        case pEmbeddedControllerMinorVersion: {
            const auto r = ReleaseNumbers(m_root, "ec_firmware_release");
            return r ? Variant(property == pEmbeddedControllerMajorVersion ? r->first : r->second) : Variant::null();
        }
        default:
            return Variant::null();
        }
    }

private:
    const QString m_root;
};

} // namespace bios

namespace board {

// These are positions in board::Properties(), in the same order.
enum Prop { pManufacturer, pProduct, pSerialNumber, pVersion };

const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    static const QList<WqlProperty> props = {
        {QStringLiteral("Manufacturer"), String},
        {QStringLiteral("Product"), String},
        {QStringLiteral("SerialNumber"), String},
        {QStringLiteral("Version"), String},
    };
    return props;
}

class BaseBoard : public WqlObject
{
public:
    explicit BaseBoard(const QString &root) : m_root(root) {}

    Variant value(int property) const override
    {
        switch (property) {
        case pManufacturer:
            return Field("board_vendor", m_root);
        case pProduct:
            return Field("board_name", m_root);
        case pSerialNumber:
            return Field("board_serial", m_root);
        case pVersion:
            return Field("board_version", m_root);
        default:
            return Variant::null();
        }
    }

private:
    const QString m_root;
};

} // namespace board

} // namespace

std::shared_ptr<const WqlClass> MakeBiosClass(const QString &root)
{
    return std::make_shared<DmiClass<bios::Bios>>(QStringLiteral("Win32_BIOS"), bios::Properties(), root);
}

std::shared_ptr<const WqlClass> MakeBaseBoardClass(const QString &root)
{
    return std::make_shared<DmiClass<board::BaseBoard>>(QStringLiteral("Win32_BaseBoard"), board::Properties(), root);
}
