/*
 * Turns WQL query results into the rows and titles of a configuration item, and into lists of
 * single values. CollectCustomWMI reads the item's options and checks the namespace. It then runs
 * the query text through the WQL engine and copies each result row, turning numeric CIM values
 * into currency values and following each datetime value with its parts. Titles are written only
 * while the first row is built. WmiQueryVal runs a query limited to one row and puts chosen
 * integer columns at the positions of the requested names, and the overloads without classes pass
 * the classes of the running system.
 */
#include "providers/WmiItem.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "engine/UserVariables.h"
#include "providers/CimDateTime.h"
#include "providers/LinuxClasses.h"
#include "providers/WqlEngine.h"

#include <cmath>
#include <limits>

namespace {

// True for the signed and unsigned integer CIM types and both real types; Boolean, String and
// DateTime values are not numeric here and pass through CollectCustomWMI unchanged.
bool IsNumericCimType(int t)
{
    switch (t) {
    case CimType::SInt16:
    case CimType::SInt32:
    case CimType::Real32:
    case CimType::Real64:
    case CimType::SInt8:
    case CimType::UInt8:
    case CimType::UInt16:
    case CimType::UInt32:
    case CimType::SInt64:
    case CimType::UInt64:
        return true;
    default:
        return false;
    }
}

// The largest whole number a currency value holds.
constexpr qint64 kCurrencyMax = std::numeric_limits<qint64>::max() / 10000;

} // namespace

// Integers are stored already scaled by 10000 through fromCurrencyScaled, so each integer branch
// first bounds the whole number by kCurrencyMax to keep the multiplication within qint64; reals go
// through fromCurrency with the same bound on their magnitude.
Variant WmiNumericValue(const Variant &value, int cimType)
{
    // Null or empty input gives an empty Variant for every CIM type, the same result as a value
    // that does not convert or is out of range.
    if (value.isNull() || value.isEmpty())
        return Variant();
    bool ok = false;
    switch (cimType) {
    case CimType::UInt32: {
        const quint64 v = value.toUInt64(&ok);
        // Only the low 32 bits of the value read are kept, and 4294967295 times 10000 is far below
        // the qint64 maximum, so no range check is needed here.
        return ok ? Variant::fromCurrencyScaled(qint64(quint32(v)) * 10000) : Variant();
    }
    case CimType::UInt64: {
        const quint64 v = value.toUInt64(&ok);
        // An unsigned value above kCurrencyMax, for example 10^15, gives an empty Variant rather
        // than an overflowed amount.
        return ok && v <= quint64(kCurrencyMax) ? Variant::fromCurrencyScaled(qint64(v) * 10000) : Variant();
    }
    case CimType::Real32:
    case CimType::Real64: {
        const double v = value.toDouble(&ok);
        return ok && std::abs(v) <= double(kCurrencyMax) ? Variant::fromCurrency(v) : Variant();
    }
    default: {
        const qint64 v = value.toInt64(&ok);
        // Signed and other types land here; the bound is symmetric, so anything below
        // -kCurrencyMax is empty too.
        return ok && v <= kCurrencyMax && v >= -kCurrencyMax ? Variant::fromCurrencyScaled(v * 10000) : Variant();
    }
    }
}

void CollectCustomWMI(TConfigItem &item, const WqlClassSet &classes)
{
    const QString method = QStringLiteral("GetCustomWMI");
    WriteLog(method, QString(), logDebug);
    const QString ns = OptionText(item, QStringLiteral("namespace"));
    const QString select = OptionText(item, QStringLiteral("select"), QStringLiteral("select * from "));
    // User variables are replaced in the query option only; ItemQueryText joins the select prefix
    // and this text, so with the default prefix the option can hold just a class name and
    // condition.
    const QString query = ReplaceUserVariables(OptionText(item, QStringLiteral("query")));
    const int maxRows = OptionInt(item, QStringLiteral("maxrows"), -1);
    WriteLog(method, QStringLiteral("Namespace=") + ns + QStringLiteral(" Query=") + query, logDebug);

    // A namespace other than root\cimv2 (empty counts as that one) stops the collection with
    // nothing added to RawData.
    if (!IsWqlNamespace(ns)) {
        WriteLog(method, QStringLiteral("WmiConnect failed. Namespace: ") + ns, logData);
        return;
    }

    const QString display = OptionText(item, QStringLiteral("display"), item.Display).toLower();
    WqlRunOptions options;
    options.maxRows = maxRows;
    // Counting is asked for only when the lower-cased display text contains %rowcount%; without it
    // the engine may stop enumerating once maxRows rows are taken.
    options.count = display.contains(QLatin1String("%rowcount%"));
    const WqlResult result = RunWqlText(classes, ItemQueryText(select, query), options);
    if (!result.error.isEmpty()) {
        WriteLog(method, result.error, logError);
        // On an engine error the message becomes LastError and no titles or rows are added.
        item.RawData.LastError = result.error;
        return;
    }

    for (qsizetype r = 0; r < result.rows.size(); ++r) {
        const TVarArray &values = result.rows.at(r);
        TVarArray row;
        for (qsizetype c = 0; c < result.columns.size(); ++c) {
            const WqlColumn &column = result.columns.at(c);
            const Variant &value = values.at(c);
            // Titles are appended only while row 0 is built, so their order matches the value
            // order of every row; a result with no rows adds no titles at all.
            if (r == 0)
                item.RawData.Titles << column.name;
            row << (IsNumericCimType(column.cimType) ? WmiNumericValue(value, column.cimType) : value);
            // A datetime column adds its own value followed by the parts from CimDateTimeParts, so
            // one column widens the row by several cells, matched by CimDateTimePartNames in the
            // titles.
            if (column.cimType == CimType::DateTime) {
                if (r == 0)
                    item.RawData.Titles << CimDateTimePartNames(column.name);
                row << CimDateTimeParts(value);
            }
        }
        if (options.count) {
            // The same total, every object the query matched, goes at the end of every row.
            row << Variant(qint64(result.count));
            if (r == 0)
                item.RawData.Titles << QStringLiteral("rowcount");
        }
        item.RawData.RawValues << row;
    }
}

void GetCustomWMI(PConfigItem pItem)
{
    CollectCustomWMI(*pItem, LinuxClasses());
}

TVarArray WmiQueryVal(const WqlClassSet &classes, const QString &ns, const QString &query, const QStringList &names)
{
    const QString method = QStringLiteral("WmiQueryVal");
    WriteLog(method, QString(), logDebug);
    // Sized to names up front, so every early return still gives one empty slot per requested
    // name.
    TVarArray values(names.size());
    if (!IsWqlNamespace(ns)) {
        WriteLog(method, QStringLiteral("WmiConnect failed. Namespace: ") + ns, logError);
        return values;
    }
    WqlRunOptions options;
    // Only the first matching object is read; with count left off, maxRows 1 lets the engine stop
    // after it.
    options.maxRows = 1;
    const WqlResult result = RunWqlText(classes, query, options);
    if (!result.error.isEmpty()) {
        WriteLog(method, result.error, logError);
        return values;
    }
    if (result.rows.isEmpty())
        return values;
    const TVarArray &first = result.rows.first();
    for (qsizetype c = 0; c < result.columns.size(); ++c) {
        const WqlColumn &column = result.columns.at(c);
        qsizetype at = 0;
        // Linear search ignoring case: the first name equal to the column name takes the value,
        // and a column that matches no name is skipped.
        while (at < names.size() && names.at(at).compare(column.name, Qt::CaseInsensitive) != 0)
            ++at;
        if (at == names.size())
            continue;
        // UInt64, real, string, boolean and datetime columns fall to default and leave their slot
        // empty.
        switch (column.cimType) {
        case CimType::SInt8:
        case CimType::UInt8:
        case CimType::SInt16:
        case CimType::UInt16:
        case CimType::SInt32:
        case CimType::UInt32:
        case CimType::SInt64:
            values[at] = first.at(c);
            break;
        default:
            break;
        }
    }
    return values;
}

TVarArray WmiQueryVal(const QString &ns, const QString &query, const QStringList &names)
{
    return WmiQueryVal(LinuxClasses(), ns, query, names);
}
