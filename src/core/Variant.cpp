#include "core/Variant.h"

#include "core/DateTime.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

Variant Variant::null()
{
    Variant v;
    v.m_type = VarType::Null;
    return v;
}

Variant Variant::fromCurrencyScaled(qint64 scaled)
{
    Variant v;
    v.m_type = VarType::Currency;
    v.m_v.i = scaled;
    return v;
}

Variant Variant::fromCurrency(double value)
{
    // llround rounds half away from zero. Example: 1.23456 becomes 12345.6, which is stored as
    // 12346 and reads back as 1.2346.
    return fromCurrencyScaled(qint64(std::llround(value * 10000.0)));
}

Variant Variant::fromDateTime(double days)
{
    Variant v;
    v.m_type = VarType::Date;
    v.m_v.d = days;
    return v;
}

bool Variant::isInteger() const
{
    switch (m_type) {
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64:
        return true;
    default:
        return false;
    }
}

bool Variant::isFloat() const
{
    return m_type == VarType::Single || m_type == VarType::Double || m_type == VarType::Currency;
}

bool Variant::isSigned() const
{
    switch (m_type) {
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64:
        return false;
    default:
        return true;
    }
}

double ParseLocaleDouble(const QString &text, bool *ok, const QLocale &locale)
{
    // The locale's decimal separator only: a group separator would make "1.500" read as 1500
    // under a locale with a decimal comma, and a second notation would make "1.50" read as 1.5
    // there. Text that does not read this way is no number.
    QLocale strict = locale;
    strict.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool good = false;
    const double d = strict.toDouble(text.trimmed(), &good);
    if (ok)
        *ok = good;
    // Any failure, empty text included, returns 0.
    return good ? d : 0.0;
}

bool WholeDoubleToInt64(double whole, qint64 *out)
{
    // 2^63 is exact as a double while 2^63-1 is not (it rounds up to 2^63), so the upper bound
    // is excluded; NaN fails both comparisons.
    constexpr double limit = 9223372036854775808.0;
    if (!(whole >= -limit && whole < limit))
        return false;
    *out = qint64(whole);
    return true;
}

double Variant::toDouble(bool *ok, const QLocale &locale) const
{
    bool good = true;
    double r = 0;
    switch (m_type) {
    // Empty converts successfully to 0; Null converts but reports failure.
    case VarType::Empty:
        r = 0;
        break;
    case VarType::Null:
        good = false;
        break;
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
        r = double(m_v.i);
        break;
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64:
        r = double(m_v.u);
        break;
    case VarType::Single:
        r = double(m_v.f);
        break;
    case VarType::Double:
    case VarType::Date:
        r = m_v.d;
        break;
    case VarType::Currency:
        r = double(m_v.i) / 10000.0;
        break;
    case VarType::Boolean:
        // True is -1, so toInt64 of a true Boolean, or of the text "true", gives -1.
        r = m_v.b ? -1.0 : 0.0;
        break;
    case VarType::String: {
        const QString t = m_str.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            r = -1;
        else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            r = 0;
        else
            r = ParseLocaleDouble(t, &good, locale);
        break;
    }
    }
    if (ok)
        *ok = good;
    return good ? r : 0.0;
}

qint64 Variant::toInt64(bool *ok, const QLocale &locale) const
{
    // A UInt64 above qint64's maximum reports *ok false, so callers must check it.
    if (m_type == VarType::UInt64) {
        if (ok)
            *ok = m_v.u <= quint64(std::numeric_limits<qint64>::max());
        return qint64(m_v.u);
    }
    // isSigned is also true for every non-integer kind, so the isInteger test is needed here.
    if (isInteger() && isSigned()) {
        if (ok)
            *ok = true;
        return m_v.i;
    }
    // What remains are the unsigned 8- to 32-bit kinds, which always fit.
    if (isInteger()) {
        if (ok)
            *ok = true;
        return qint64(m_v.u);
    }
    if (m_type == VarType::String) {
        // Whole numbers beyond a double's precision are read as integers, by the same rules.
        QLocale strict = locale;
        strict.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
        bool good = false;
        // Example: "9007199254740993" reads exactly here, whereas going through a double would
        // give ...992.
        const qint64 v = strict.toLongLong(m_str.trimmed(), &good);
        if (good) {
            if (ok)
                *ok = true;
            return v;
        }
    }
    bool good = false;
    const double d = toDouble(&good, locale);
    // Rounds half to even like the classic variant conversion.
    qint64 r = 0;
    // nearbyint uses the current rounding mode, which is to-nearest-even by default. So 2.5 gives
    // 2 and 3.5 gives 4, while 1e19 fails because it is out of range.
    good = good && WholeDoubleToInt64(std::nearbyint(d), &r);
    if (ok)
        *ok = good;
    return good ? r : 0;
}

quint64 Variant::toUInt64(bool *ok, const QLocale &locale) const
{
    // Unsigned kinds come back directly, which keeps UInt64 values above qint64's maximum.
    if (isInteger() && !isSigned()) {
        if (ok)
            *ok = true;
        return m_v.u;
    }
    bool good = false;
    const qint64 v = toInt64(&good, locale);
    // Example: "-1" gives 0 with *ok false.
    if (good && v < 0)
        good = false;
    if (ok)
        *ok = good;
    return good ? quint64(v) : 0;
}

int Variant::toInt(bool *ok, const QLocale &locale) const
{
    bool good = false;
    const qint64 v = toInt64(&good, locale);
    // Example: 3000000000 converts as a qint64 but fails here.
    if (good && (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()))
        good = false;
    if (ok)
        *ok = good;
    return good ? int(v) : 0;
}

bool Variant::toBool(bool *ok, const QLocale &locale) const
{
    if (m_type == VarType::Boolean) {
        if (ok)
            *ok = true;
        return m_v.b;
    }
    if (m_type == VarType::String) {
        const QString t = m_str.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            if (ok)
                *ok = true;
            return true;
        }
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            if (ok)
                *ok = true;
            return false;
        }
    }
    // Text that is neither "true", "false" nor a number, such as "yes", gives false with *ok
    // false.
    bool good = false;
    const double d = toDouble(&good, locale);
    if (ok)
        *ok = good;
    return good && d != 0.0;
}

namespace {
QString FloatText(double d, const QLocale &locale)
{
    if (std::isnan(d))
        return QStringLiteral("NAN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QLocale l = locale;
    // This replaces all of the locale's options, so digits are never grouped.
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    // Fifteen significant digits, exponent only for very large or very small magnitudes.
    const double a = std::fabs(d);
    // Exponent form has 14 decimals in the mantissa, and trailing zeros before the 'E' are then
    // removed. For example, 1.5e20 keeps the mantissa 1.5.
    if (a != 0 && (a >= 1e15 || a < 1e-5))
        return l.toString(d, 'E', 14).replace(QRegularExpression(QStringLiteral("0+E")), QStringLiteral("E"));
    // The decimals are 15 minus the integer digits. Example: 123.456 has floor(log10) = 2, so it
    // gets 12 decimals, "123.456000000000", which is trimmed to "123.456". A magnitude below 1
    // gets 15 decimals.
    QString s = l.toString(d, 'f', 15 - (a >= 1 ? int(std::floor(std::log10(a))) + 1 : 0));
    const QString dp = l.decimalPoint();
    if (s.contains(dp)) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(dp))
            s.chop(dp.size());
    }
    // -0.0 prints as "-0" after trimming, and is shown as "0".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}
} // namespace

QString Variant::toString(const QLocale &locale) const
{
    switch (m_type) {
    case VarType::Empty:
    case VarType::Null:
        return {};
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
        return QString::number(m_v.i);
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64:
        return QString::number(m_v.u);
    case VarType::Single:
        return FloatText(double(m_v.f), locale);
    case VarType::Double:
        return FloatText(m_v.d, locale);
    case VarType::Currency:
        return FloatText(double(m_v.i) / 10000.0, locale);
    case VarType::Boolean:
        return m_v.b ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::Date: {
        const QDateTime dt = QDateTimeFromDateTime(m_v.d);
        const QString date = locale.toString(dt.date(), QLocale::ShortFormat);
        // Midnight shows the date alone.
        if (dt.time().msecsSinceStartOfDay() == 0)
            return date;
        return date + QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    case VarType::String:
        return m_str;
    }
    return {};
}

bool Variant::operator==(const Variant &o) const
{
    // The kinds must match, so Int32 5 is not equal to Int64 5. The default branch compares the
    // shared 64-bit storage for both integer and currency kinds. A Double NaN never equals itself.
    if (m_type != o.m_type)
        return false;
    switch (m_type) {
    case VarType::Empty:
    case VarType::Null:
        return true;
    case VarType::String:
        return m_str == o.m_str;
    case VarType::Boolean:
        return m_v.b == o.m_v.b;
    case VarType::Single:
        return m_v.f == o.m_v.f;
    case VarType::Double:
    case VarType::Date:
        return m_v.d == o.m_v.d;
    default:
        return m_v.i == o.m_v.i;
    }
}
