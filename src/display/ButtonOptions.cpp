/*
 * Reads a button's options from a configuration item, with user variables replaced in most texts.
 * It also computes the left edge for flowing, anchored and navigation buttons. In each placement,
 * an alignment letter takes precedence over the numeric code.
 */
#include "display/ButtonOptions.h"

#include "core/Colors.h"
#include "core/OptionStore.h"
#include "engine/UserVariables.h"

#include <cmath>

namespace {

QString Replaced(const TConfigItem &item, const QString &name, const QString &def = QString())
{
    return ReplaceUserVariables(OptionText(item, name, def));
}

// A missing option and text that is not an integer both give def.
int ReplacedInt(const TConfigItem &item, const QString &name, int def)
{
    if (!OptionExists(item, name))
        return def;
    bool ok = false;
    const int v = Replaced(item, name).trimmed().toInt(&ok);
    return ok ? v : def;
}

} // namespace

qint32 ReadColorOption(const TConfigItem &item, const QString &name, qint32 fallback)
{
    if (!OptionExists(item, name))
        return fallback;
    // The converted text must be hexadecimal in 0..FFFFFFFF, or the fallback applies. FFFFFFFF
    // becomes -1 through the unsigned cast.
    const QString text = HtmlColorToBgr(Replaced(item, name).trimmed());
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 16);
    if (!ok || text.isEmpty() || v < 0 || v > 0xFFFFFFFFLL)
        return fallback;
    return qint32(quint32(v));
}

TButtonOptions ReadButtonOptions(const TConfigItem &item)
{
    TButtonOptions o;
    o.FontSize = ReplacedInt(item, QStringLiteral("font-size"), item.FontSize);
    o.FontFace = OptionExists(item, QStringLiteral("font-face")) ? Replaced(item, QStringLiteral("font-face")) : item.FontFace;
    o.Caption = ReplaceUserVariables(item.Display);
    // '|' in the caption starts a new line.
    o.Caption.replace(QLatin1Char('|'), QLatin1Char('\n'));
    o.Uri = OptionText(item, QStringLiteral("uri"));
    o.Args = OptionText(item, QStringLiteral("args"));
    // Uri and Args are kept without replacement; the hint falls back to the URI with user
    // variables replaced.
    o.Hint = OptionExists(item, QStringLiteral("hint")) ? Replaced(item, QStringLiteral("hint"))
                                                       : ReplaceUserVariables(o.Uri);
    o.Left = ReplacedInt(item, QStringLiteral("left"), 0);
    // Only the bold, italic and underline bits are kept.
    o.FontStyle = qint8(item.Style & (StyleBold | StyleItalic | StyleUnderline));
    o.Color = ReadColorOption(item, QStringLiteral("color"), item.ColourRight);
    o.ButtonColor = ReadColorOption(item, QStringLiteral("button-color"), TButtonOptions::DefaultButtonColor);
    o.Bevel = qBound(0, OptionInt(item, QStringLiteral("button-bevel"), 2), 2);
    o.Hyperlink = OptionBool(item, QStringLiteral("hyperlink"), false);
    // The default is the colour read just above, so this line must stay after it.
    o.HoverColor = ReadColorOption(item, QStringLiteral("hover-color"), o.Color);
    o.Width = ReplacedInt(item, QStringLiteral("width"), -1);
    o.Height = ReplacedInt(item, QStringLiteral("height"), -1);
    return o;
}

int FlowingButtonX(QChar letter, int alignCode, int left, int right, int w, int leftOption)
{
    letter = letter.toLower();
    // Example: left 10, right 110, w 20 and 'c' give 10 + 50 - 10 = 50. Any other letter gives
    // left, and code 0 adds leftOption.
    if (!letter.isNull()) {
        if (letter == QLatin1Char('c'))
            return left + (right - left) / 2 - w / 2;
        if (letter == QLatin1Char('r'))
            return right - w;
        return left;
    }
    switch (alignCode) {
    case 0:
        return left + leftOption;
    case 1:
        return right - w;
    case 2:
        return left + (right - left) / 2 - w / 2;
    default:
        return left;
    }
}

int AnchoredX(QChar letter, int x, int w)
{
    letter = letter.toLower();
    if (letter == QLatin1Char('c'))
        return x - w / 2;
    if (letter == QLatin1Char('r'))
        return x - w;
    return x;
}

int NavigationX(QChar letter, int alignCode, int base, int clientWidth, int w)
{
    letter = letter.toLower();
    // Example: clientWidth 400, base 100 and w 51 give 400 - 150 - 25 = 225. An unknown code gives
    // 0.
    const int centred = clientWidth - (clientWidth - base) / 2 - int(std::trunc(w / 2.0));
    if (letter == QLatin1Char('l'))
        return base;
    if (letter == QLatin1Char('c'))
        return centred;
    if (letter == QLatin1Char('r'))
        return clientWidth - w + base;
    switch (alignCode) {
    case -1:
        return base;
    case 0:
        return centred;
    case 1:
        return clientWidth - w + base;
    default:
        return 0;
    }
}
