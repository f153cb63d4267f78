/*
 * Converts Variant values to and from locale-independent exchange text. ExchangeText writes
 * C-locale numbers, currency as plain decimal text and dates as ISO 8601 with milliseconds.
 * ExchangeValue reads text back by type code through one parser per kind. For numbers and dates,
 * each parser tries the exchange form first and then the system locale's form. A failed parse or
 * an unknown type code keeps the original text as a string value, with ok false.
 */
#include "exchange/ExchangeValues.h"

#include "core/DateTime.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {
// Special values get fixed words that ParseDouble reads back. Finite values use the shortest
// digits that round-trip, so 0.1 gives "0.1".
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
    // The C-locale form is tried first, then the special words CText writes (in any case), then
    // the system locale.
    out = QLocale::c().toDouble(t, &ok);
    if (ok)
        return true;
    if (t.compare(QLatin1String("NaN"), Qt::CaseInsensitive) == 0) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (t.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("-INF"), Qt::CaseInsensitive) == 0) {
        // The leading sign of the accepted word picks negative or positive infinity.
        out = t.startsWith(QLatin1Char('-')) ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    // A document from an instance that still wrote regional numbers.
    out = ParseLocaleDouble(t, &ok, QLocale::system());
    return ok;
}

// A finite double that a single cannot hold (converting it would be undefined) does not read.
bool ParseSingle(const QString &text, float &out)
{
    double d = 0;
    if (!ParseDouble(text, d))
        return false;
    // Infinities and NaN pass through unchanged. 1e39 is finite and above the float maximum, so it
    // is refused.
    if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
        return false;
    out = float(d);
    return true;
}

// Decimal text ("-12.3456", ".5", "1.5e3") read exactly into a currency value (the number times
// 10000 in 64 bits), rounded half away from zero beyond four places. `point` is the decimal
// separator. False for anything else and for numbers outside the currency range.
bool ParseCurrencyWith(QStringView t, QChar point, qint64 &out)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    QString digits; // the integer and fraction digits without leading zeros
    qsizetype fractionDigits = 0;
    bool anyDigit = false, seenPoint = false;
    for (; i < n; ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            anyDigit = true;
            if (seenPoint)
                ++fractionDigits;
            if (!digits.isEmpty() || c != QLatin1Char('0')) // leading zeros carry no value
                digits += c;
        } else if (c == point && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    // At least one digit is needed: "." or "-" alone fails, while "0", ".5" and "5." pass.
    if (!anyDigit)
        return false;
    // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" fail.
    qint64 exponent = 0;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        bool expNegative = false;
        if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
            expNegative = t[i++] == QLatin1Char('-');
        bool expDigit = false;
        for (; i < n && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i) {
            expDigit = true;
            if (exponent < 1000000) // far beyond any number that fits; the rest only counts
                exponent = exponent * 10 + (t[i].unicode() - '0');
        }
        if (!expDigit)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    // Any character left over rejects the text, such as an inner space, a second point or a
    // letter.
    if (i != n)
        return false;
    // Only zeros were seen, so the value is zero whatever the exponent or sign.
    if (digits.isEmpty()) {
        out = 0;
        return true;
    }
    // value = digits * 10^shift, in units of 1/10000.
    const qint64 shift = exponent - fractionDigits + 4;
    const qint64 keep = qint64(digits.size()) + shift; // digits left of the rounding place
    constexpr qint64 MaxDigits = 19; // 2^63 has 19 digits; 10^19 still fits in 64 unsigned bits
    // More than 19 kept digits cannot fit. With 19 or fewer, value stays at most 10^19 even after
    // rounding, which fits in 64 unsigned bits.
    if (keep > MaxDigits)
        return false;
    quint64 value = 0;
    for (qint64 k = 0; k < keep; ++k)
        value = value * 10 + (k < digits.size() ? unsigned(digits.at(k).unicode() - '0') : 0u);
    // For "0.00005", digits is "5" with five fraction digits, so shift is -1 and keep is 0. No
    // digit is kept, and the dropped 5 rounds the value up to 1, that is 0.0001.
    if (keep >= 0 && keep < digits.size() && digits.at(keep) >= QLatin1Char('5'))
        ++value;
    // The negative side allows one more unit, 2^63, so the lowest currency value still reads and 0
    // - value converts to it.
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    if (value > limit)
        return false;
    out = negative ? qint64(0 - value) : qint64(value);
    return true;
}

bool ParseCurrency(const QString &text, qint64 &scaled)
{
    const QString t = text.trimmed();
    // The exchange form with a point is tried first.
    if (ParseCurrencyWith(t, QLatin1Char('.'), scaled))
        return true;
    // A document from an instance that still wrote regional numbers (no group separators).
    const QString point = QLocale::system().decimalPoint();
    // The regional retry runs only for a one-character separator other than "." and for text
    // without any ".". A grouped regional number such as "1.234,5" is therefore refused rather
    // than misread.
    return point.size() == 1 && point != QLatin1String(".") && !t.contains(QLatin1Char('.')) &&
           ParseCurrencyWith(t, point.at(0), scaled);
}

bool ParseSigned(const QString &text, qint64 lo, qint64 hi, qint64 &out)
{
    bool ok = false;
    // toLongLong reads decimal text only. Text outside 64 bits fails the conversion itself, and a
    // value outside lo..hi fails the bound check.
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
    // ISO with milliseconds is what ExchangeText writes. Plain ISO comes next, then the system
    // locale's short date-time, then its short date at midnight.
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
    // "-1" is accepted as true alongside "1" and "true".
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
        // The magnitude is taken in unsigned arithmetic, so the lowest value keeps its magnitude
        // 2^63. For -123450 this gives 12 whole units and a fraction of 3450, trimmed to "345", so
        // the text is "-12.345".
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
        // This is the form ParseDate tries first.
        return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    }
    default:
        // Other types, strings and integers among them, use the Variant's own text in the C
        // locale.
        return value.toString(QLocale::c());
    }
}

Variant ExchangeValue(const QString &text, quint16 typeCode, bool *ok)
{
    // good starts true, so Empty, Null and String never fail. Empty leaves a default Variant.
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
    // Each integer type parses into 64 bits, checks its own range, then narrows. "200" as Int8
    // fails the -128..127 check.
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
    case VarType::Single: {
        float f = 0;
        if ((good = ParseSingle(text, f)))
            result = Variant(f);
        break;
    }
    case VarType::Double:
        if ((good = ParseDouble(text, d)))
            result = Variant(d);
        break;
    case VarType::Currency:
        if ((good = ParseCurrency(text, i)))
            result = Variant::fromCurrencyScaled(i);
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
    // A failed or unknown conversion keeps the text itself as a string value.
    if (!good)
        result = Variant(text);
    if (ok)
        *ok = good;
    return result;
}
