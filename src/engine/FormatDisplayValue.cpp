/*
 * Turns a value into display text according to a short format spec. FormatDisplayValue tries spec
 * kinds in a fixed order and returns at the first that applies: 12-hour clock and am/pm, day and
 * month names, years, unit scaling, fixed numbers, hex, boolean words, enumerations, bit tests,
 * integers, text widths and substrings. An unmatched spec returns the value unchanged. Numeric
 * specs are exactly four characters, "w.pX". Failed conversions throw TFormatError, except under
 * "b:" and "bit:", which log the error and return the error text.
 */
#include "engine/FormatDisplayValue.h"

#include "core/Logging.h"
#include "core/SharedState.h"
#include "engine/NumberText.h"
#include "engine/ValueText.h"
#include "engine/ErrorInfo.h"

#include <QLocale>

#include <cmath>

namespace {

// Values the numeric rules accept: every integer kind except the 8-bit signed one, single,
// double, currency and boolean.
bool IsNumericKind(const Variant &v)
{
    // Excluded even though it counts as an integer kind.
    if (v.type() == VarType::Int8)
        return false;
    return v.isInteger() || v.isFloat() || v.isBool();
}

// A text value read as a number with the locale's rules; other values as they are.
Variant ReadTextAsNumber(const Variant &v, const QLocale &locale, bool *ok)
{
    // ok turns false only when a text value fails to read as a number.
    if (!v.isString()) {
        *ok = true;
        return v;
    }
    const double d = ParseLocaleDouble(v.stringRef(), ok, locale);
    // An unreadable text comes back unchanged, so IsNumericKind rejects it and the "f", "n" and
    // "d" rules return it as it was.
    return *ok ? Variant(d) : v;
}

// The value as an integer: doubles round to the nearest integer, halves to even.
qint64 AsInteger(const Variant &v, const QLocale &locale)
{
    bool ok = false;
    const qint64 r = v.toInt64(&ok, locale);
    if (!ok)
        throw TFormatError(QStringLiteral("Could not convert \"%1\" to an integer").arg(ValueToText(v, locale)));
    return r;
}

// The value truncated towards zero.
qint64 Truncated(const Variant &v, const QLocale &locale)
{
    // Integer kinds pass straight through. Others are truncated toward zero: 7.9 gives 7 and -7.9
    // gives -7.
    if (v.isInteger())
        return AsInteger(v, locale);
    bool ok = false;
    const double d = v.toDouble(&ok, locale);
    qint64 r = 0;
    if (!ok || !WholeDoubleToInt64(std::trunc(d), &r))
        throw TFormatError(QStringLiteral("Could not convert \"%1\" to an integer").arg(ValueToText(v, locale)));
    return r;
}

bool StartsWithNoCase(const QString &s, QLatin1String prefix)
{
    return s.startsWith(prefix, Qt::CaseInsensitive);
}

// The unit divisors: binary letters divide by powers of 1024, decimal ones by powers of 1000;
// "b" and "B" pick the largest unit that leaves at least 1 and add its suffix.
bool UnitScale(QChar letter, double &x, QString &suffix)
{
    // Lower-case letters scale by powers of 1024 and upper-case letters by powers of 1000. For
    // example, "6.2m" turns 5242880 into 5.
    switch (letter.unicode()) {
    case 'k': x /= 1024.0; return true;
    case 'm': x /= 1048576.0; return true;
    case 'g': x /= 1073741824.0; return true;
    case 't': x /= 1099511627776.0; return true;
    case 'K': x /= 1e3; return true;
    case 'M': x /= 1e6; return true;
    case 'G': x /= 1e9; return true;
    case 'T': x /= 1e12; return true;
    case 'b':
    case 'B': {
        const bool binary = letter == QLatin1Char('b');
        static const double binaryUnits[] = {1099511627776.0, 1073741824.0, 1048576.0, 1024.0};
        static const double decimalUnits[] = {1e12, 1e9, 1e6, 1e3};
        static const char *const binarySuffix[] = {"Ti", "Gi", "Mi", "Ki"};
        static const char *const decimalSuffix[] = {"T", "G", "M", "K"};
        for (int i = 0; i < 4; ++i) {
            const double unit = binary ? binaryUnits[i] : decimalUnits[i];
            // Tries the largest unit first. With "B", 1500000 fails the 1e12 and 1e9 tests, then
            // gives 1.5 with suffix "M". Values below 1000 keep no suffix.
            if (x / unit >= 1) {
                x /= unit;
                suffix = QLatin1String(binary ? binarySuffix[i] : decimalSuffix[i]);
                break;
            }
        }
        // Returns true even without a suffix, so small values still get fixed-point output.
        return true;
    }
    default:
        // Any other letter is left for the later rules.
        return false;
    }
}

QString DayOrMonthName(const QString &spec, const Variant &value, const QLocale &locale)
{
    const qint64 n = AsInteger(value, locale);
    const bool day = spec.startsWith(QLatin1Char('d'));
    // Four letters ("dddd", "mmmm") give long names, three letters give short ones.
    const QLocale::FormatType form = spec.size() == 4 ? QLocale::LongFormat : QLocale::ShortFormat;
    if (day) {
        if (n < 1 || n > 7)
            throw TFormatError(QStringLiteral("Invalid day number %1").arg(n));
        // 1 is Sunday here; Qt counts from Monday.
        return locale.dayName(n == 1 ? 7 : int(n) - 1, form);
    }
    if (n < 1 || n > 12)
        throw TFormatError(QStringLiteral("Invalid month number %1").arg(n));
    return locale.monthName(int(n), form);
}

// Widths of the "s" rule are capped so that a typing slip cannot ask for gigabytes of blanks.
constexpr int MaxTextWidth = 10000;

Variant FormatTextWidth(const QString &spec, const Variant &value, const QLocale &locale)
{
    const int dot = spec.indexOf(QLatin1Char('.'));
    const QString a = spec.left(dot);
    // The length leaves out the trailing "s". For ".8s", dot is 0, so a is empty and b is "8".
    const QString b = spec.mid(dot + 1, spec.size() - dot - 2);
    bool ok = false;
    const double left = a.isEmpty() ? 0 : ParseLocaleDouble(a, &ok, locale);
    // A width before the dot right-aligns and wins over one after it, which left-aligns. The text
    // is cut to n characters and then padded, so the result is exactly n characters long. For
    // example, "10.s" gives a right-aligned 10-character text.
    if (ok && left > 0) {
        const int n = int(std::min<double>(std::floor(left), MaxTextWidth));
        return ValueToText(value, locale).left(n).rightJustified(n, QLatin1Char(' '));
    }
    ok = false;
    const double right = b.isEmpty() ? 0 : ParseLocaleDouble(b, &ok, locale);
    if (ok && right > 0) {
        const int n = int(std::min<double>(std::floor(right), MaxTextWidth));
        return ValueToText(value, locale).left(n).leftJustified(n, QLatin1Char(' '));
    }
    return value;
}

// "b:Yes:No" gives "Yes" for true and "No" otherwise. A value that is not a boolean counts as true
// only when its text is "1". A spec without a colon leaves the value unchanged.
Variant FormatBoolean(const QString &spec, const Variant &value, const QLocale &locale)
{
    const QString rest = spec.mid(2);
    const int colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return value;
    const bool yes = value.isBool() ? value.toBool(nullptr, locale)
                                    : ValueToText(value, locale) == QLatin1String("1");
    return yes ? rest.left(colon) : rest.mid(colon + 1);
}

Variant FormatBits(const QString &spec, const Variant &value, const QLocale &locale)
{
    // "bit:4:On:Off" tests the mask 4: 6 & 4 is 4, giving "On", and 3 & 4 is 0, giving "Off". A
    // mask that is not a decimal integer throws. A mask of zero or below, or an empty text, leaves
    // the value unchanged.
    const QStringList parts = spec.split(QLatin1Char(':'));
    if (parts.size() < 4)
        return value;
    bool ok = false;
    const qint64 mask = parts[1].trimmed().toLongLong(&ok);
    if (!ok)
        throw TFormatError(QStringLiteral("\"%1\" is not a valid bit mask").arg(parts[1]));
    if (mask <= 0 || parts[2].isEmpty() || parts[3].isEmpty())
        return value;
    return (Truncated(value, locale) & mask) != 0 ? parts[2] : parts[3];
}

// "e:Off:On:Auto" gives "Off" for 0 and "On" for 1 (or 1.9, after truncation). 3 has no entry, so
// the value is returned unchanged.
Variant FormatEnumeration(const QString &spec, const Variant &value, const QLocale &locale)
{
    const QStringList parts = spec.split(QLatin1Char(':'));
    const qint64 n = Truncated(value, locale);
    // Part 0 is the "e" itself; a negative value never selects it.
    if (n >= 0 && n < parts.size() - 1)
        return parts[n + 1];
    return value;
}

// Start is 1-based: "sub:2:3" on "abcdef" gives "bcd". A start or length that is unreadable, zero
// or negative leaves the value unchanged.
Variant FormatSubstring(const QString &spec, const Variant &value)
{
    const QStringList parts = spec.split(QLatin1Char(':'));
    if (parts.size() < 3)
        return value;
    bool okStart = false, okLength = false;
    const int start = parts[1].trimmed().toInt(&okStart);
    const int length = parts[2].trimmed().toInt(&okLength);
    if (!okStart || !okLength || start <= 0 || length <= 0)
        return value;
    return value.stringRef().mid(start - 1, length);
}

// The error text of a failed "b:" or "bit:" conversion.
Variant ErrorValue(const std::exception &e)
{
    WriteLog(QStringLiteral("FormatDisplayValue"), ErrorInfo(QString(), e), e, logError);
    return TextStrings()->error;
}

} // namespace

Variant FormatDisplayValue(const QString &spec, const Variant &value)
{
    const QLocale locale;
    const int len = int(spec.size());

    // Four-character numeric specs: width digit, ".", precision digit, conversion letter.
    const bool numericSpec = len == 4 && spec[0].isDigit() && spec[1] == QLatin1Char('.') && spec[2].isDigit();
    const int w = numericSpec ? spec[0].digitValue() : 0;
    const int p = numericSpec ? spec[2].digitValue() : 0;
    const char16_t x = numericSpec ? spec[3].unicode() : 0;

    // 13 to 24 lose 12 and 0 becomes 12: 15 gives 3, 24 gives 12. Values outside 0 to 24 are kept
    // as they are.
    if (x == 'a') {
        qint64 h = AsInteger(value, locale);
        if (h > 12 && h <= 24)
            h -= 12;
        if (h == 0)
            h = 12;
        return FormatIntegerDigits(h, w);
    }
    if (x == 'p' || x == 'P') {
        const qint64 h = AsInteger(value, locale);
        // am covers below 12 and above 24: 11 gives am, while 12 and 24 give pm.
        const bool am = h < 12 || h > 24;
        if (x == 'p')
            return am ? QStringLiteral("am") : QStringLiteral("pm");
        return am ? QStringLiteral("AM") : QStringLiteral("PM");
    }
    if (spec == QLatin1String("ddd") || spec == QLatin1String("dddd") || spec == QLatin1String("mmm")
        || spec == QLatin1String("mmmm"))
        return DayOrMonthName(spec, value, locale);
    // The year is padded to four characters and "yy" keeps two of them from index 2: 2024 gives
    // "24", and 5 gives " 5".
    if (spec == QLatin1String("yy") || spec == QLatin1String("yyyy")) {
        const QString year = QString::number(AsInteger(value, locale)).rightJustified(4, QLatin1Char(' '));
        return len == 2 ? year.mid(2, 2) : year;
    }
    // Only values of a numeric kind are scaled. A text such as "1024" with "6.2k" matches no later
    // rule and comes back unchanged.
    if (x != 0 && IsNumericKind(value)) {
        double d = value.toDouble(nullptr, locale);
        QString suffix;
        if (UnitScale(QChar(x), d, suffix))
            return FormatFixed(d, w, p, false, locale) + suffix;
    }
    // Text is read as a number first. "n" differs from "f" only in the flag it passes to
    // FormatFixed.
    if (x == 'f' || x == 'n') {
        bool ok = false;
        const Variant v = ReadTextAsNumber(value, locale, &ok);
        if (IsNumericKind(v))
            return FormatFixed(v.toDouble(nullptr, locale), w, p, x == 'n', locale);
        return value;
    }
    if (x == 'x') {
        bool ok = false;
        const Variant v = ReadTextAsNumber(value, locale, &ok);
        // Unlike "f" and "d", a text that does not read as a number throws here.
        if (!ok)
            throw TFormatError(QStringLiteral("\"%1\" is not a number").arg(value.stringRef()));
        return FormatHexDigits(AsInteger(v, locale), w);
    }
    // "b:" and "bit:" catch their own failures and show the error text instead of throwing.
    if (StartsWithNoCase(spec, QLatin1String("b:"))) {
        try {
            return FormatBoolean(spec, value, locale);
        } catch (const std::exception &e) {
            return ErrorValue(e);
        }
    }
    // Applies only to numeric kinds, so a text value stays as it is.
    if (StartsWithNoCase(spec, QLatin1String("e:")) && IsNumericKind(value))
        return FormatEnumeration(spec, value, locale);
    if (StartsWithNoCase(spec, QLatin1String("bit:")) && IsNumericKind(value)) {
        try {
            return FormatBits(spec, value, locale);
        } catch (const std::exception &e) {
            return ErrorValue(e);
        }
    }
    // Text is read as a number first. The integer then comes from AsInteger's rounding, not from
    // truncation.
    if (x == 'd') {
        bool ok = false;
        const Variant v = ReadTextAsNumber(value, locale, &ok);
        if (IsNumericKind(v))
            return FormatIntegerDigits(AsInteger(v, locale), w);
        return value;
    }
    // Covers any spec that ends in "s" and contains a dot, including four-character forms such as
    // "4.2s".
    if (spec.endsWith(QLatin1Char('s')) && spec.contains(QLatin1Char('.')))
        return FormatTextWidth(spec, value, locale);
    if (StartsWithNoCase(spec, QLatin1String("sub:")) && value.isString())
        return FormatSubstring(spec, value);
    // A spec no rule matched leaves the value unchanged.
    return value;
}
