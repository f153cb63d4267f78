// Template expansion: named (%p1%) and numbered (%1) placeholders with format specs
// (FormatDisplayValue), user variables, escapes and expressions, for one row of typed values.
//
// Input (after an optional "@de" line): the first line is the template; every further line is
// one value of the row, "<kind>:<text>":
//   s string   i int64    u uint64   I int32    h int16    b int8     B uint8
//   d double   f single   c currency (scaled by 10000)     t date-time (days)
//   o boolean  n null     e empty
// Numbers are C-locale text ("nan", "inf" and "1e400" included). A line "r:<regex>" and a line
// "R:<replacement>" rewrite every value. Lines of another form are string values.

#include "FuzzSupport.h"

#include "core/SharedState.h"
#include "core/UserFunctions.h"
#include "engine/FormatDisplayValue.h"
#include "engine/TemplateChain.h"
#include "engine/UserVariables.h"

#include <QLocale>

namespace {

Variant ParseValue(char kind, const QString &text)
{
    const QLocale c = QLocale::c();
    bool ok = false;
    switch (kind) {
    case 'i': return Variant(qint64(c.toLongLong(text)));
    case 'u': return Variant(quint64(c.toULongLong(text)));
    case 'I': return Variant(qint32(c.toInt(text)));
    case 'h': return Variant(qint16(c.toShort(text)));
    case 'b': return Variant(qint8(c.toInt(text)));
    case 'B': return Variant(quint8(c.toUInt(text)));
    case 'd': return Variant(text.toDouble(&ok));
    case 'f': return Variant(text.toFloat(&ok));
    case 'c': return Variant::fromCurrencyScaled(c.toLongLong(text));
    case 't': return Variant::fromDateTime(text.toDouble(&ok));
    case 'o': return Variant(text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    case 'n': return Variant::null();
    case 'e': return Variant();
    default: return Variant(text);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ClearUserVariables();
    SetUserVariable(QStringLiteral("var"), Variant(QStringLiteral("12.5")));
    SetUserVariable(QStringLiteral("num"), Variant(3.25));
    PublishUserFunctions({{QStringLiteral("pct"), QStringLiteral("%1*100/%2")}});
    PublishTextStrings(TTextStrings{});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray first, rest;
    SplitFirstLine(TakeLocaleLine(FuzzBytes(data, size)), first, rest);
    const QString tmpl = QString::fromUtf8(first);

    TStringArray titles;
    TVarArray row;
    QString regex, replacement;
    for (const QByteArray &line : rest.split('\n')) {
        if (line.isEmpty())
            continue;
        const QString text = QString::fromUtf8(line.endsWith('\r') ? line.chopped(1) : line);
        const char kind = text.size() >= 2 && text.at(1) == QLatin1Char(':') ? char(text.at(0).unicode()) : 's';
        const QString value = text.size() >= 2 && text.at(1) == QLatin1Char(':') ? text.mid(2) : text;
        if (kind == 'r') {
            regex = value;
            continue;
        }
        if (kind == 'R') {
            replacement = value;
            continue;
        }
        row.append(ParseValue(kind, value));
        titles.append(QStringLiteral("p") + QString::number(row.size()));
    }

    // The whole chain, as a display line is expanded.
    TVarArray copy = row;
    ExpandTemplate(tmpl, titles, copy, regex, replacement);

    // Each value through the template taken as one format spec, as "%1[spec]" does.
    for (const Variant &v : row) {
        try {
            FormatDisplayValue(tmpl, v);
        } catch (const TFormatError &) {
        }
    }
    return 0;
}
