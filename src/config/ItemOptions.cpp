/*
 * Reads an item's option slots into its typed fields. ReadCommonOptions applies the common options
 * one by one, each taking the field's current value as its default, so an absent or unreadable
 * option leaves that field unchanged. Some texts are expanded by the engine first, and later
 * options can override earlier ones, as text-color does after color.
 */
#include "config/ItemOptions.h"

#include "config/ChartSpec.h"
#include "config/ConfigNumbers.h"
#include "core/EnvVars.h"
#include "core/OptionStore.h"

namespace {

void ReadColourOption(const TConfigItem &item, TLoadEngine &engine, const QString &key, qint32 &a, qint32 *b)
{
    // An absent option, or an expanded text that is no colour, leaves both targets unchanged.
    if (!OptionExists(item, key))
        return;
    qint32 v = 0;
    if (!ParseConfigColor(engine.Expand(OptionText(item, key)), &v))
        return;
    a = v;
    if (b)
        *b = v;
}

void ReadFontSize(TConfigItem &item, TLoadEngine &engine)
{
    const qint32 current = item.FontSize;
    qint32 size = current;
    if (OptionExists(item, QStringLiteral("font-size"))) {
        const QString v = engine.Expand(OptionText(item, QStringLiteral("font-size"))).trimmed();
        if (v.endsWith(QLatin1Char('%'))) {
            // A percentage scales the item's current size: 10 with "150%" gives 15, and a number
            // that cannot be read counts as 100, keeping the size. The product is taken in 64 bits
            // so it cannot overflow before the division.
            const qint32 n = ConfigIntDef(v.chopped(1).trimmed(), 100);
            size = qint32(qint64(n) * current / 100);
        } else {
            bool ok = false;
            const double d = ParseLocaleDouble(v, &ok);
            // The range check keeps the conversion to qint32 defined; the fraction is dropped, so
            // "9.7" gives 9, and text that is no number leaves the size unchanged.
            if (ok && d > -2147483648.0 && d < 2147483648.0)
                size = qint32(d);
        }
    }
    item.OriginalFontSize = size;
    item.FontSize = item.OriginalFontSize;
}

qint8 StyleBits(const QString &letters)
{
    qint8 bits = 0;
    for (QChar c : letters) {
        // Letters count in either case and others are ignored: "Bx" gives StyleBold alone.
        switch (c.toLower().unicode()) {
        case u'b': bits |= StyleBold; break;
        case u'i': bits |= StyleItalic; break;
        case u'u': bits |= StyleUnderline; break;
        case u'w': bits |= StyleSeparator; break;
        default: break;
        }
    }
    return bits;
}

// An integer option whose text may hold user variables and expressions.
qint32 ExpandedOptionInt(const TConfigItem &item, TLoadEngine &engine, const QString &key, qint32 def)
{
    if (!OptionExists(item, key))
        return def;
    return ConfigIntDef(engine.Expand(OptionText(item, key)).trimmed(), def);
}

} // namespace

qint32 ItemOptionInt(const TConfigItem &item, const QString &key, qint32 def)
{
    if (!OptionExists(item, key))
        return def;
    return ConfigIntDef(OptionText(item, key).trimmed(), def);
}

bool ItemOptionBool(const TConfigItem &item, const QString &key, bool def)
{
    if (!OptionExists(item, key))
        return def;
    bool v = def;
    return ParseConfigBool(OptionText(item, key), &v) ? v : def;
}

void ReadCommonOptions(TConfigItem &item, TLoadEngine &engine)
{
    item.Hidden = ItemOptionInt(item, QStringLiteral("hidden"), item.Hidden);
    item.HideNoResult = ItemOptionBool(item, QStringLiteral("hide-no-result"), item.HideNoResult);
    item.Interval = ExpandedOptionInt(item, engine, QStringLiteral("interval"), item.Interval);
    item.BackgroundInterval = ExpandedOptionInt(item, engine, QStringLiteral("background-interval"), item.BackgroundInterval);
    item.TextOffset = ItemOptionInt(item, QStringLiteral("text-offset"), item.TextOffset);
    item.Display = OptionText(item, QStringLiteral("display"), item.Display);
    item.NoResultDisplay = OptionText(item, QStringLiteral("no-result"), item.NoResultDisplay);
    // An empty "wide" leaves Wide as it was.
    if (!OptionText(item, QStringLiteral("wide")).isEmpty())
        item.Wide = ItemOptionBool(item, QStringLiteral("wide"), item.Wide);
    item.uid = OptionText(item, QStringLiteral("id"), item.uid);
    ReadColourOption(item, engine, QStringLiteral("color"), item.ColourRight, &item.ColourLeft);
    ReadColourOption(item, engine, QStringLiteral("text-color"), item.ColourLeft, nullptr);
    if (OptionExists(item, QStringLiteral("align"))) {
        const QString a = OptionText(item, QStringLiteral("align"));
        const QString t = a.trimmed().toLower();
        // A single letter l, r or c is stored in Align as written, in upper or lower case; any
        // other text is read as a number into AlignRight. Either way AlignLeft then copies
        // AlignRight, until text-align overrides it.
        if (t == QLatin1String("l") || t == QLatin1String("r") || t == QLatin1String("c")) {
            item.Align = a.trimmed().at(0);
        } else {
            item.AlignRight = ConfigIntDef(t, item.AlignRight);
        }
        item.AlignLeft = item.AlignRight;
    }
    item.AlignLeft = ItemOptionInt(item, QStringLiteral("text-align"), item.AlignLeft);
    ReadFontSize(item, engine);
    item.FontFace = OptionText(item, QStringLiteral("font-face"), item.FontFace);
    item.TextWidth = ExpandedOptionInt(item, engine, QStringLiteral("width"), item.TextWidth);
    if (OptionExists(item, QStringLiteral("alarms")))
        engine.ParseAlarms(item, OptionText(item, QStringLiteral("alarms")));
    if (const QString chart = OptionText(item, QStringLiteral("chart")); !chart.isEmpty())
        AddChart(item, chart, engine);
    if (OptionExists(item, QStringLiteral("style")))
        item.Style = StyleBits(OptionText(item, QStringLiteral("style")));
    item.Desc = OptionText(item, QStringLiteral("text"), item.Desc);
    // "thread" takes precedence; "no-wait" is read only when "thread" is absent.
    if (OptionExists(item, QStringLiteral("thread")))
        item.Threaded = ItemOptionInt(item, QStringLiteral("thread"), item.Threaded);
    else
        item.Threaded = ItemOptionInt(item, QStringLiteral("no-wait"), item.Threaded);
    if (item.Threaded > 0)
        item.ThreadTimeout = quint64(qMax(0, ItemOptionInt(item, QStringLiteral("thread-timeout"), 20000)));
    if (OptionExists(item, QStringLiteral("log-file"))) {
        QString f = ExpandEnvVars(OptionText(item, QStringLiteral("log-file")));
        f.replace(QLatin1Char('\\'), QLatin1Char('/'));
        item.LogFile = f;
    }
    item.LogText = OptionText(item, QStringLiteral("log-text"), item.LogText);
}
