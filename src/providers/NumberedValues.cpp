/*
 * Expands numbered %N placeholders in a text with the values of a row. ExpandNumberedValues walks
 * the numbers from highest to lowest and each tag from its last occurrence backwards. FormatSpec
 * renders a value when a "[w.pX]" spec follows the tag, and PlainText renders it otherwise. All
 * numbers use the system locale with group separators removed.
 */
#include "providers/NumberedValues.h"

#include "core/SharedState.h"

#include <QLocale>

#include <cmath>

namespace {

// Group separators are dropped so "1,234.5" becomes "1234.5". rightJustified pads on the left up
// to `width` but never cuts longer text: 1234.5 with width 8 and 1 decimal gives "  1234.5".
QString FixedText(double x, int width, int decimals, const QLocale &locale)
{
    QString s = locale.toString(x, 'f', decimals);
    s.remove(locale.groupSeparator());
    return s.rightJustified(width, QLatin1Char(' '));
}

// "w.pX" with X a unit or fixed-point letter; empty optional when the spec is not one of them.
bool FormatSpec(const QString &spec, const Variant &value, QString &out)
{
    // The spec must be exactly four characters: a digit, a dot, a digit and a letter. Width and
    // decimals therefore range from 0 to 9.
    if (spec.size() != 4 || spec.at(1) != QLatin1Char('.') || !spec.at(0).isDigit() || !spec.at(2).isDigit())
        return false;
    if (!value.isNumeric() && !value.isBool())
        return false;
    const QLocale locale = QLocale::system();
    const int width = spec.at(0).digitValue();
    const int decimals = spec.at(2).digitValue();
    const QChar x = spec.at(3);
    bool ok = false;
    // A value that claims to be numeric but does not convert is formatted as 0.
    double v = value.toDouble(&ok);
    if (!ok)
        v = 0;
    QString suffix;
    struct Unit
    {
        char letter;
        double base;
    };
    static const Unit binary[] = {{'t', 1099511627776.0}, {'g', 1073741824.0}, {'m', 1048576.0}, {'k', 1024.0}};
    static const Unit decimal[] = {{'T', 1e12}, {'G', 1e9}, {'M', 1e6}, {'K', 1e3}};
    const char c = char(x.unicode());
    if (c == 'f') {
        out = FixedText(v, width, decimals, locale);
        return true;
    }
    // The tables run from largest to smallest base, so the first base not above the value wins.
    // 'b' scales by powers of 1024 with a "Ki"…"Ti" suffix, and 'B' scales by powers of 1000 with
    // "K"…"T". For example, 1536 with "6.1b" gives 1536/1024 = 1.5, shown as "   1.5Ki". Values
    // below the smallest base, zero and negatives get no suffix.
    for (const auto *table : {binary, decimal}) {
        const bool bin = table == binary;
        if (c == (bin ? 'b' : 'B')) {
            for (int i = 0; i < 4; ++i) {
                if (v / table[i].base >= 1) {
                    v /= table[i].base;
                    // The binary table stores lower-case letters, so the letter is shifted to
                    // upper case before "i" is appended.
                    suffix = QString(QChar(QLatin1Char(bin ? char(table[i].letter - 'a' + 'A') : table[i].letter)));
                    if (bin)
                        suffix += QLatin1Char('i');
                    break;
                }
            }
            out = FixedText(v, width, decimals, locale) + suffix;
            return true;
        }
        // A unit letter divides by that one base and adds no suffix. For example, 3145728 with
        // "5.2m" gives 3145728/1048576 = 3, shown as " 3.00".
        for (int i = 0; i < 4; ++i) {
            if (c == table[i].letter) {
                out = FixedText(v / table[i].base, width, decimals, locale);
                return true;
            }
        }
    }
    return false;
}

QString PlainText(const Variant &value)
{
    // Empty and null values both render as the shared null-result text.
    if (value.isEmptyOrNull())
        return TextStrings()->nullResult;
    if (value.type() == VarType::Double) {
        // Doubles are printed with 22 decimals and then lose their trailing zeros and a bare
        // decimal point: 2.5 gives "2.5" and 3.0 gives "3". The guard keeps the zeros of text that
        // has no decimal point.
        QString s = QLocale::system().toString(value.toDouble(), 'f', 22);
        s.remove(QLocale::system().groupSeparator());
        const QString dot = QLocale::system().decimalPoint();
        if (s.contains(dot)) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(dot))
                s.chop(dot.size());
        }
        return s;
    }
    return value.toString();
}

} // namespace

QString ExpandNumberedValues(const QString &text, const TVarArray &row)
{
    QString out = text;
    for (qsizetype i = row.size() - 1; i >= 0; --i) {
        const QString tag = QLatin1Char('%') + QString::number(i + 1);
        qsizetype pos = out.lastIndexOf(tag);
        while (pos >= 0) {
            qsizetype span = tag.size();
            QString value;
            const qsizetype open = pos + tag.size();
            // A bracket counts only when it directly follows the tag and a ']' comes after it. For
            // example, "%1[4.1K]" with 2500 becomes " 2.5". When the spec is not accepted, only
            // the tag is replaced and the bracket text stays.
            const qsizetype close = open < out.size() && out.at(open) == QLatin1Char('[') ? out.indexOf(QLatin1Char(']'), open) : -1;
            if (close > open && FormatSpec(out.mid(open + 1, close - open - 1), row.at(i), value))
                span = close + 1 - pos;
            else
                value = PlainText(row.at(i));
            out.replace(pos, span, value);
            // Only the text before this tag is searched again: what was inserted stays as is.
            pos = pos > 0 ? out.lastIndexOf(tag, pos - 1) : -1;
        }
    }
    return out;
}
