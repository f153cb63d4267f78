/*
 * ApplyDirective takes one layout keyword and its value and updates the matching field of a
 * TLayoutState. The keyword is first matched exactly, with case, against a fixed set. BEGIN-ONLOAD
 * and END-ONLOAD are handled before the skip counter, so they are never consumed by it. Every
 * other known keyword uses up one pending skip and does nothing while skips remain. Most values
 * pass through the engine's variable replacement, and the SetColour, SetInt and SetFontSize
 * helpers keep the old value when the text does not parse. Keywords outside the set return false,
 * and each keyword in it returns true whether or not its value was used.
 */
#include "config/ItemDirectives.h"

#include "config/ConfigNumbers.h"
#include "config/ItemLoader.h"
#include "core/Colors.h"
#include "core/Logging.h"
#include "core/SharedState.h"

#include <QSet>

namespace {

const QSet<QString> &Directives()
{
    // The set is built once, on the first call.
    static const QSet<QString> set{
        QStringLiteral("PAGE"), QStringLiteral("PAGE-TITLE"), QStringLiteral("FONT-FACE"),
        QStringLiteral("FONT"), QStringLiteral("FONT-SIZE"), QStringLiteral("COLOR"),
        QStringLiteral("TEXT-COLOR"), QStringLiteral("FORMCOLOR"), QStringLiteral("ALIGN"),
        QStringLiteral("TEXT-ALIGN"), QStringLiteral("WIDE"), QStringLiteral("BEGIN-ONLOAD"),
        QStringLiteral("END-ONLOAD"), QStringLiteral("LEFT"), QStringLiteral("WIDTH"),
        QStringLiteral("HEIGHT"), QStringLiteral("DISPLAY-OFFSETX"), QStringLiteral("DISPLAY-OFFSETY"),
        QStringLiteral("TRANSPARENCY"),
    };
    return set;
}

void SetColour(TLoadEngine &engine, const QString &value, qint32 &target, qint32 *alsoText)
{
    // The converted colour is parsed with a leading '$'. If the result is empty or fails to parse,
    // both target and alsoText keep their values.
    const QString v = HtmlColorToBgr(engine.ReplaceUserVariables(value));
    if (v.isEmpty())
        return;
    qint32 c = target;
    if (ParseConfigInt(QLatin1Char('$') + v, &c)) {
        target = c;
        if (alsoText)
            *alsoText = c;
    }
}

void SetInt(TLoadEngine &engine, const QString &value, qint32 &target)
{
    // SetInt uses Expand rather than ReplaceUserVariables and trims the result. The current target
    // is the fallback when the text does not parse.
    target = ConfigIntDef(engine.Expand(value).trimmed(), target);
}

void SetFontSize(const QString &value, TLayoutState &s)
{
    const QString v = s.engine.ReplaceUserVariables(value).trimmed();
    // A percentage scales the base size without changing it. With base 12, the value 150% gives
    // qint64(150)*12/100 = 18, and the 64-bit product keeps large percentages from overflowing. An
    // unparsable percentage falls back to 100, which gives the base size.
    if (v.endsWith(QLatin1Char('%'))) {
        const qint32 n = ConfigIntDef(v.chopped(1).trimmed(), 100);
        s.fontSize = qint32(qint64(n) * s.baseFontSize / 100);
    } else {
        // A plain number sets the base size and the current size together.
        s.baseFontSize = ConfigIntDef(v, s.baseFontSize);
        s.fontSize = s.baseFontSize;
    }
}

} // namespace

bool ApplyDirective(const QString &keyword, const QString &value, TLayoutState &s)
{
    if (!Directives().contains(keyword))
        return false;
    if (keyword == QLatin1String("BEGIN-ONLOAD")) {
        s.onload = true;
        return true;
    }
    if (keyword == QLatin1String("END-ONLOAD")) {
        s.onload = false;
        return true;
    }
    // skip is checked after the ONLOAD markers and before any value is read.
    if (s.skip > 0) {
        --s.skip;
        return true;
    }
    if (keyword == QLatin1String("PAGE")) {
        // The PAGE value is trimmed but not passed through variable replacement. Zero, negative or
        // unparsable values leave the current page unchanged.
        qint32 page = ConfigIntDef(value.trimmed(), 0);
        if (page > MaxPages) {
            WriteLog(QStringLiteral("SetConfig"),
                     QStringLiteral("PAGE=%1 is more than the %2 pages a configuration may have; page %2 used")
                         .arg(page)
                         .arg(MaxPages),
                     logWarn);
            page = MaxPages;
        }
        if (page > 0) {
            s.currentPage = page;
            // The list is padded with empty titles so that index page-1 exists for a later
            // PAGE-TITLE.
            while (PageTitles().size() < page)
                PageTitles().append(QString());
        }
    } else if (keyword == QLatin1String("PAGE-TITLE")) {
        // The title goes to the current page as written, without variable replacement, and only
        // when that page already has a slot.
        if (s.currentPage >= 1 && s.currentPage <= PageTitles().size())
            PageTitles()[s.currentPage - 1] = value;
    } else if (keyword == QLatin1String("FONT-FACE") || keyword == QLatin1String("FONT")) {
        s.fontFace = s.engine.ReplaceUserVariables(value);
    } else if (keyword == QLatin1String("FONT-SIZE")) {
        SetFontSize(value, s);
    } else if (keyword == QLatin1String("COLOR")) {
        SetColour(s.engine, value, s.colour, &s.textColour);
    } else if (keyword == QLatin1String("TEXT-COLOR")) {
        SetColour(s.engine, value, s.textColour, nullptr);
    } else if (keyword == QLatin1String("FORMCOLOR")) {
        SetColour(s.engine, value, s.options.formColor, nullptr);
    } else if (keyword == QLatin1String("ALIGN")) {
        SetInt(s.engine, value, s.align);
    } else if (keyword == QLatin1String("TEXT-ALIGN")) {
        SetInt(s.engine, value, s.textAlign);
    } else if (keyword == QLatin1String("WIDE")) {
        // WIDE keeps its previous value when the text is not a valid boolean.
        bool w = s.wide;
        if (ParseConfigBool(s.engine.ReplaceUserVariables(value), &w))
            s.wide = w;
    } else if (keyword == QLatin1String("LEFT")) {
        SetInt(s.engine, value, s.options.left);
    } else if (keyword == QLatin1String("WIDTH")) {
        SetInt(s.engine, value, s.options.width);
    } else if (keyword == QLatin1String("HEIGHT")) {
        SetInt(s.engine, value, s.options.height);
    } else if (keyword == QLatin1String("DISPLAY-OFFSETX")) {
        SetInt(s.engine, value, s.options.displayOffsetX);
    } else if (keyword == QLatin1String("DISPLAY-OFFSETY")) {
        SetInt(s.engine, value, s.options.displayOffsetY);
    } else if (keyword == QLatin1String("TRANSPARENCY")) {
        SetInt(s.engine, value, s.options.transparency);
    }
    return true;
}
