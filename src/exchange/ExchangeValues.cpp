#include "exchange/ExchangeValues.h"

#include "core/DateTime.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {
QString CText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

bool ParseDouble(const QString &text, double &out)
{
    bool ok = false;
    const QString t = text.trimmed();
    out = QLocale::c().toDouble(t, &ok);
    if (ok)
        return true;
    if (t.compare(QLatin1String("NaN"), Qt::CaseInsensitive) == 0) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (t.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("-INF"), Qt::CaseInsensitive) == 0) {
        out = t.startsWith(QLatin1Char('-')) ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    // A document from an instance that still wrote regional numbers.
    out = ParseLocaleDouble(t, &ok, QLocale::system());
    return ok;
}

bool ParseSigned(const QString &text, qint64 lo, qint64 hi, qint64 &out)
{
    bool ok = false;
    out = text.trimmed().toLongLong(&ok);
    return ok && out >= lo && out <= hi;
}

bool ParseUnsigned(const QString &text, quint64 hi, quint64 &out)
{
    bool ok = false;
    out = text.trimmed().toULongLong(&ok);
    return ok && out <= hi;
}

bool ParseDate(const QString &text, double &days)
{
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QLocale l = QLocale::system();
        dt = l.toDateTime(t, QLocale::ShortFormat);
        if (!dt.isValid())
            dt = QDateTime(l.toDate(t, QLocale::ShortFormat), QTime(0, 0));
    }
    if (!dt.isValid())
        return false;
    days = DateTimeFromQDateTime(dt);
    return true;
}

bool ParseBool(const QString &text, bool &out)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("-1") || t == QLatin1String("1")) {
        out = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0")) {
        out = false;
        return true;
    }
    return false;
}
} // namespace

QString ExchangeText(const Variant &value)
{
    switch (value.type()) {
    case VarType::Single:
    case VarType::Double:
        return CText(value.toDouble(nullptr, QLocale::c()));
    case VarType::Currency: {
        // Four decimals at most, without trailing zeros.
        const qint64 s = value.currencyScaled();
        const quint64 a = s < 0 ? quint64(0) - quint64(s) : quint64(s);
        QString text = QString::number(a / 10000);
        const quint64 frac = a % 10000;
        if (frac) {
            QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
            while (f.endsWith(QLatin1Char('0')))
                f.chop(1);
            text += QLatin1Char('.') + f;
        }
        return s < 0 ? QLatin1Char('-') + text : text;
    }
    case VarType::Date: {
        const QDateTime dt = QDateTimeFromDateTime(value.toDouble(nullptr, QLocale::c()));
        return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    }
    default:
        return value.toString(QLocale::c());
    }
}

Variant ExchangeValue(const QString &text, quint16 typeCode, bool *ok)
{
    bool good = true;
    Variant result;
    double d = 0;
    qint64 i = 0;
    quint64 u = 0;
    bool b = false;
    switch (VarType(typeCode)) {
    case VarType::Empty:
        break;
    case VarType::Null:
        result = Variant::null();
        break;
    case VarType::Int8:
        if ((good = ParseSigned(text, -128, 127, i)))
            result = Variant(qint8(i));
        break;
    case VarType::Int16:
        if ((good = ParseSigned(text, -32768, 32767, i)))
            result = Variant(qint16(i));
        break;
    case VarType::Int32:
        if ((good = ParseSigned(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), i)))
            result = Variant(qint32(i));
        break;
    case VarType::Int64:
        if ((good = ParseSigned(text, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), i)))
            result = Variant(qint64(i));
        break;
    case VarType::UInt8:
        if ((good = ParseUnsigned(text, 255, u)))
            result = Variant(quint8(u));
        break;
    case VarType::UInt16:
        if ((good = ParseUnsigned(text, 65535, u)))
            result = Variant(quint16(u));
        break;
    case VarType::UInt32:
        if ((good = ParseUnsigned(text, std::numeric_limits<quint32>::max(), u)))
            result = Variant(quint32(u));
        break;
    case VarType::UInt64:
        if ((good = ParseUnsigned(text, std::numeric_limits<quint64>::max(), u)))
            result = Variant(quint64(u));
        break;
    case VarType::Single:
        if ((good = ParseDouble(text, d)))
            result = Variant(float(d));
        break;
    case VarType::Double:
        if ((good = ParseDouble(text, d)))
            result = Variant(d);
        break;
    case VarType::Currency:
        if ((good = ParseDouble(text, d)))
            result = Variant::fromCurrency(d);
        break;
    case VarType::Date:
        if ((good = ParseDate(text, d)))
            result = Variant::fromDateTime(d);
        break;
    case VarType::Boolean:
        if ((good = ParseBool(text, b)))
            result = Variant(b);
        break;
    case VarType::String:
        result = Variant(text);
        break;
    default:
        good = false;
    }
    if (!good)
        result = Variant(text);
    if (ok)
        *ok = good;
    return result;
}
