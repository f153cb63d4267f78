/*
 * Turns one [items] line into a keyword and item options. RewriteSetLine first recasts a SET line
 * as an ordinary option list, and SplitItemLine separates keyword from option text. ParseOptions
 * then cuts that text at unescaped commas and hands each piece to StorePair, which resolves
 * escapes and splits key from value at the first unescaped colon.
 */
#include "config/ItemLines.h"

#include <QRegularExpression>

#include "config/TextMatch.h"
#include "core/OptionStore.h"

namespace {

// "\," is resolved only after ParseOptions has cut at unescaped commas, so such a comma stays
// inside its value.
QString ReplaceEscapes(QString s)
{
    s.replace(QStringLiteral("\\,"), QStringLiteral(","));
    s.replace(QStringLiteral("\\&"), QStringLiteral("&&"));
    return s;
}

bool Escaped(const QString &s, qsizetype i)
{
    return i > 0 && s.at(i - 1) == QLatin1Char('\\');
}

// The first colon not preceded by '\', -1 when there is none.
qsizetype KeyColon(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char(':') && !Escaped(s, i))
            return i;
    }
    return -1;
}

void StorePair(TConfigItem &item, const QString &segment)
{
    const QString s = ReplaceEscapes(segment);
    const qsizetype colon = KeyColon(s);
    // A piece without a key colon is stored under an empty key.
    if (colon < 0)
        SetOption(item, QString(), Variant(s));
    else
        SetOption(item, s.left(colon).trimmed(), Variant(s.mid(colon + 1)));
}

} // namespace

QString RewriteSetLine(const QString &line)
{
    if (!AsciiStartsWith(line, u"SET "))
        return line;
    const QString rest = line.mid(4);
    const qsizetype eq = rest.indexOf(QLatin1Char('='));
    QString name = (eq < 0 ? rest : rest.left(eq)).trimmed();
    QString value = eq < 0 ? QString() : rest.mid(eq + 1).trimmed();
    // Commas are escaped so the whole value survives option parsing; one the user already
    // escaped stays as written.
    static const QRegularExpression bareComma(QStringLiteral("(?<!\\\\),"));
    // Example: "SET a = x,y" gives name "a" and value "x\,y", so the result is
    // "SET=key:a,value:x\,y".
    name.replace(bareComma, QStringLiteral("\\,"));
    value.replace(bareComma, QStringLiteral("\\,"));
    return QStringLiteral("SET=key:") + name + QStringLiteral(",value:") + value;
}

TItemLine SplitItemLine(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return TItemLine{line, QString()};
    QString options = line.mid(eq + 1);
    qsizetype lead = 0;
    // Every character up to code 32, control characters and space alike, counts as a blank here.
    while (lead < options.size() && options.at(lead).unicode() <= 32)
        ++lead;
    return TItemLine{line.left(eq).trimmed().toUpper(), options.mid(lead)};
}

void ParseOptions(TConfigItem &item, const QString &optionText)
{
    QString rest = optionText;
    bool stored = false;
    for (;;) {
        qsizetype keyColon = -1;
        qsizetype comma = -1;
        qsizetype cut = -1;
        // The cut is the comma recorded once both a key colon and a comma have been seen: the
        // first comma after the colon, or the last one before it; "k:a,m:b" stores "k:a", then
        // "m:b".
        for (qsizetype i = 0; i < rest.size(); ++i) {
            const QChar c = rest.at(i);
            if (c == QLatin1Char(':') && keyColon < 0 && !Escaped(rest, i))
                keyColon = i;
            else if (c == QLatin1Char(',') && !Escaped(rest, i))
                comma = i;
            if (keyColon >= 0 && comma >= 0) {
                cut = comma;
                break;
            }
        }
        if (cut < 0) {
            // A trailing piece without a colon is not stored.
            if (!rest.isEmpty() && keyColon >= 0) {
                StorePair(item, rest);
                stored = true;
            }
            break;
        }
        StorePair(item, rest.left(cut));
        stored = true;
        rest.remove(0, cut + 1);
    }
    if (!stored && !optionText.isEmpty())
        SetOption(item, QStringLiteral("text"), Variant(optionText));
}
