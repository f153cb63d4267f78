/*
 * Turns doubles and integers into display text with separators from a QLocale, never from the C
 * locale. For doubles, std::to_chars yields the significant decimal digits and exponent (TDigits).
 * FormatFixed, FormatFloatPattern and FormatFloatGeneral lay those digits out by hand. Integers,
 * hexadecimal and currency amounts go through QString::number on a 64-bit magnitude. Non-finite
 * doubles give NAN, INF or -INF in every float form.
 */
#include "engine/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

QString NonFiniteText(double value)
{
    // NaN is tested first because a comparison with 0 is false for it.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

// Decimal digits of a value rounded to `precision` significant digits: the digits without
// trailing zeros and the decimal exponent of the first one (value = 0.d1d2... * 10^(exp+1)).
struct TDigits
{
    // The copy loop drops any digit past the 32nd.
    char digits[32];
    int count = 0;
    int exponent = 0;
    bool negative = false;
};

TDigits SignificantDigits(double value, int precision)
{
    TDigits r;
    // signbit also sees -0.0; zero results lose the sign further down.
    r.negative = std::signbit(value);
    char buf[64];
    // Scientific form with precision-1 fraction digits gives exactly `precision` significant
    // digits: 1234.5 at precision 3 gives "1.23e+03", so the digits are "123" and the exponent 3.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                                   precision - 1);
    const char *p = buf;
    // Copies only the digits before 'e', which skips the decimal point.
    for (; p < res.ptr && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && r.count < int(sizeof r.digits))
            r.digits[r.count++] = *p;
    }
    // Reads the optional sign and the exponent digits after 'e'.
    if (p < res.ptr) {
        ++p;
        const bool negExp = p < res.ptr && *p == '-';
        if (p < res.ptr && (*p == '-' || *p == '+'))
            ++p;
        int e = 0;
        for (; p < res.ptr; ++p)
            e = e * 10 + (*p - '0');
        r.exponent = negExp ? -e : e;
    }
    // At least one digit is always kept: 1.50e+00 becomes digits "15", exponent 0.
    while (r.count > 1 && r.digits[r.count - 1] == '0')
        --r.count;
    // Zero becomes a single "0" with exponent 0 and no sign, so -0.0 prints as "0".
    if (r.count == 1 && r.digits[0] == '0') {
        r.exponent = 0;
        r.negative = false;
    }
    return r;
}

// Plain positional text of the digits: integer part, then the fraction (trailing zeros already
// dropped).
QString PositionalText(const TDigits &d, const QString &decimalPoint)
{
    QString s;
    if (d.negative)
        s += QLatin1Char('-');
    // Missing integer digits are filled with zeros: digits "123" give "12300" at exponent 4 and
    // "12.3" at exponent 1.
    if (d.exponent >= 0) {
        for (int i = 0; i <= d.exponent; ++i)
            s += QLatin1Char(i < d.count ? d.digits[i] : '0');
        if (d.count > d.exponent + 1) {
            s += decimalPoint;
            for (int i = d.exponent + 1; i < d.count; ++i)
                s += QLatin1Char(d.digits[i]);
        }
    } else {
        // A negative exponent writes leading zeros after the point: digits "15" at exponent -3
        // give "0.0015".
        s += QLatin1Char('0');
        s += decimalPoint;
        for (int i = 0; i < -d.exponent - 1; ++i)
            s += QLatin1Char('0');
        for (int i = 0; i < d.count; ++i)
            s += QLatin1Char(d.digits[i]);
    }
    return s;
}

// Inserts the separator wherever the count of remaining digits is a multiple of three: "1234567"
// gives "1,234,567".
QString GroupDigits(const QString &intPart, const QString &separator)
{
    if (intPart.size() <= 3 || separator.isEmpty())
        return intPart;
    QString out;
    const int n = intPart.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += intPart[i];
    }
    return out;
}

} // namespace

QString FormatFixed(double value, int width, int decimals, bool thousands, const QLocale &locale)
{
    QString s;
    if (!std::isfinite(value)) {
        s = NonFiniteText(value);
    } else {
        // Like the classic Format: the value is taken to 18 significant digits, then rounded at
        // the last decimal shown with halves away from zero (0.125 gives 0.13, 2.5 gives 3).
        const TDigits d = SignificantDigits(value, 18);
        std::string digits(d.digits, d.digits + d.count);
        int exponent = d.exponent;
        // `keep` counts the digits up to the last decimal shown. For 0.125 with 2 decimals it is
        // -1+1+2 = 2, and digit '5' rounds "12" up to "13", giving "0.13".
        const int keep = exponent + 1 + decimals;
        if (keep < 0) {
            // The value lies below the first rounding position (0.0004 with 2 decimals), so it
            // shows as zero.
            digits.clear();
        } else if (keep < int(digits.size())) {
            const bool up = digits[keep] >= '5';
            digits.resize(keep);
            if (up) {
                int i = keep - 1;
                while (i >= 0 && digits[i] == '9')
                    digits[i--] = '0';
                if (i >= 0) {
                    ++digits[i];
                } else {
                    // A carry through all digits adds a leading '1'. 9.99 with 1 decimal becomes
                    // "100" at exponent 1, giving "10.0"; 0.006 with 2 decimals becomes "1" at
                    // exponent -2, giving "0.01".
                    digits.insert(digits.begin(), '1');
                    ++exponent;
                }
            }
        }
        // When rounding leaves only zeros, no minus sign is written: -0.001 with 2 decimals shows
        // "0.00".
        const bool zero = digits.find_first_not_of('0') == std::string::npos;
        auto digitAt = [&](int index) { return index >= 0 && index < int(digits.size()) ? digits[index] : '0'; };
        QString intPart;
        if (zero || exponent < 0) {
            intPart = QStringLiteral("0");
        } else {
            for (int i = 0; i <= exponent; ++i)
                intPart += QLatin1Char(digitAt(i));
        }
        if (thousands)
            intPart = GroupDigits(intPart, locale.groupSeparator());
        if (value < 0 && !zero)
            s += QLatin1Char('-');
        s += intPart;
        if (decimals > 0) {
            s += locale.decimalPoint();
            for (int j = 1; j <= decimals; ++j)
                s += QLatin1Char(zero ? '0' : digitAt(exponent + j));
        }
    }
    // `width` only pads on the left; longer texts are never cut.
    if (s.size() < width)
        s.prepend(QString(width - s.size(), QLatin1Char(' ')));
    return s;
}

QString FormatIntegerDigits(qint64 value, int minDigits)
{
    // The magnitude is negated in unsigned arithmetic, so the most negative qint64 gives
    // 9223372036854775808 without signed overflow.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    QString digits = QString::number(magnitude);
    if (digits.size() < minDigits)
        digits.prepend(QString(minDigits - digits.size(), QLatin1Char('0')));
    if (value < 0)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

QString FormatHexDigits(qint64 value, int minDigits)
{
    // The unsigned cast shows negatives as two's complement: -1 gives "FFFFFFFFFFFFFFFF".
    QString digits = QString::number(quint64(value), 16).toUpper();
    if (digits.size() < minDigits)
        digits.prepend(QString(minDigits - digits.size(), QLatin1Char('0')));
    return digits;
}

QString FormatFloatPattern(double value, const QLocale &locale)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    if (value == 0)
        return QStringLiteral("0");
    constexpr int MaxDecimals = 22;
    // The first significant digit sits at 10^exp; keep only digits down to 10^-22.
    const int exp = int(std::floor(std::log10(std::fabs(value))));
    // Digits from 10^exp down to 10^-22 number exp+23. For 1e-10 that gives min(15, 13) = 13.
    const int precision = std::min(15, exp + MaxDecimals + 1);
    // A precision below 1 means the magnitude is under 1e-22. From 0.5e-22 upward it rounds to one
    // unit of the 22nd decimal, with the sign kept.
    if (precision < 1) {
        // Below half the last decimal the value shows as 0; otherwise as one unit of it.
        if (std::fabs(value) < 0.5e-22)
            return QStringLiteral("0");
        return (value < 0 ? QStringLiteral("-0") : QStringLiteral("0")) + locale.decimalPoint()
               + QString(MaxDecimals - 1, QLatin1Char('0')) + QLatin1Char('1');
    }
    return PositionalText(SignificantDigits(value, precision), locale.decimalPoint());
}

QString FormatFloatGeneral(double value, int precision, const QLocale &locale)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    const TDigits d = SignificantDigits(value, precision);
    // With precision 15, 1.5e20 (exponent 20) gives "1.5E20" and 1e-7 gives "1E-7", while 0.0001
    // (exponent -4) stays positional. The exponent has no plus sign or padding.
    if (d.exponent >= precision || d.exponent < -5) {
        QString s;
        if (d.negative)
            s += QLatin1Char('-');
        s += QLatin1Char(d.digits[0]);
        if (d.count > 1) {
            s += locale.decimalPoint();
            s += QLatin1String(d.digits + 1, d.count - 1);
        }
        s += QLatin1Char('E');
        s += QString::number(d.exponent);
        return s;
    }
    return PositionalText(d, locale.decimalPoint());
}

QString FormatCurrency(qint64 scaled, const QLocale &locale)
{
    const quint64 magnitude = scaled < 0 ? quint64(0) - quint64(scaled) : quint64(scaled);
    // 12345 gives "1.2345"; 15000 gives fraction "5000", trimmed to "1.5"; -500 gives "0500"
    // trimmed to "05", so "-0.05".
    QString s = QString::number(magnitude / 10000);
    quint64 frac = magnitude % 10000;
    if (frac != 0) {
        QString f = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += locale.decimalPoint() + f;
    }
    if (scaled < 0)
        s.prepend(QLatin1Char('-'));
    return s;
}
