/*
 * Turns one configuration line into stored items. Empty lines and lines starting with "#" are
 * ignored, and a directive is handled by ApplyDirective. Any other line becomes a copy of its
 * keyword's template that takes the layout state's colours, alignment, font and width, then its
 * own options. The layout state carries a skip count that deactivates the items after an inactive
 * one or a false IF, and an onload flag under which items run at once and are not stored. Button
 * keywords are stored as BUTTON items, their "2" forms are chained onto the last BUTTON, and
 * failures are logged rather than thrown.
 */
#include "config/Crc32.h"
#include "config/ItemDirectives.h"
#include "config/ItemLines.h"
#include "config/ItemLoader.h"
#include "config/ItemOptions.h"
#include "core/Catalogue.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"

namespace {

// The uid is the lower-cased ID, with a number added once the ID repeats. Matches are counted
// case-insensitively among the stored items, plus one: the first "cpu" gets "cpu", and with two
// stored a third gets "cpu3".
QString AutomaticUid(const QString &id)
{
    int count = 1;
    for (const TConfigItem &other : ConfigItems()) {
        if (other.ID.compare(id, Qt::CaseInsensitive) == 0)
            ++count;
    }
    return count == 1 ? id.toLower() : id.toLower() + QString::number(count);
}

// Runs the item once while loading (onload), or assigns the variable of a SET item.
void LoadTimeRun(TConfigItem &item, TLayoutState &s)
{
    // Under onload, set by the state or by the item's own option, an active item with a Proc runs
    // once. An IF whose first raw value reads as false then sets the skip count to its "eval"
    // option (default 1).
    if (s.onload || ItemOptionBool(item, QStringLiteral("onload"), false)) {
        if (item.Active && item.Proc && s.engine.RunOnce(item)) {
            if (item.ID == QLatin1String("IF") && !item.RawData.RawValues.isEmpty()
                && !item.RawData.RawValues.first().isEmpty()) {
                bool ok = false;
                const bool value = item.RawData.RawValues.first().first().toBool(&ok);
                if (ok && !value)
                    s.skip = ItemOptionInt(item, QStringLiteral("eval"), 1);
            }
        }
    } else if (item.ID == QLatin1String("SET")) {
        // Without onload, a SET item assigns its key the expanded value at load time, so the
        // variable is in force for the lines loaded after it.
        s.engine.SetUserVariable(OptionText(item, QStringLiteral("key")), s.engine.Expand(OptionText(item, QStringLiteral("value"))));
    }
}

// HYPERLINK and CONTROL lines become BUTTON items; a HYPERLINK, and a CONTROL of type 1, are
// hyperlink buttons.
void MarkHyperlink(TConfigItem &item, const QString &keyword)
{
    // A trailing "2" marks the chained form; it is dropped so that HYPERLINK2 and CONTROL2 follow
    // the rule of their base keyword.
    const QString base = keyword.endsWith(QLatin1Char('2')) ? keyword.chopped(1) : keyword;
    if (base == QLatin1String("HYPERLINK")
        || (base == QLatin1String("CONTROL") && ItemOptionInt(item, QStringLiteral("type"), 0) == 1))
        SetOption(item, QStringLiteral("hyperlink"), Variant(QStringLiteral("1")));
}

// Plain button keywords become top-level BUTTON items. A chained keyword is linked to the end of
// the Next chain of the most recent BUTTON, found by searching backwards, and is dropped with a
// warning when no BUTTON is stored.
void AppendItem(TConfigItem &item, const QString &keyword)
{
    static const QStringList buttons{QStringLiteral("BUTTON"), QStringLiteral("HYPERLINK"), QStringLiteral("CONTROL")};
    static const QStringList chained{QStringLiteral("BUTTON2"), QStringLiteral("HYPERLINK2"), QStringLiteral("CONTROL2")};
    if (buttons.contains(keyword)) {
        MarkHyperlink(item, keyword);
        item.ID = QStringLiteral("BUTTON");
        ConfigItems().append(item);
        return;
    }
    if (chained.contains(keyword)) {
        for (qsizetype i = ConfigItems().size() - 1; i >= 0; --i) {
            if (ConfigItems()[i].ID != QLatin1String("BUTTON"))
                continue;
            TItemLink *tail = &ConfigItems()[i].Next;
            // Walks to the empty link at the end so that chained buttons keep the order in which
            // they appear.
            while (*tail)
                tail = &(*tail)->Next;
            MarkHyperlink(item, keyword);
            item.ID = QStringLiteral("BUTTON");
            *tail = TItemLink(std::make_unique<TConfigItem>(item));
            return;
        }
        WriteLog(QStringLiteral("AddConfItem"), keyword + QStringLiteral(" without an earlier BUTTON dropped"), logWarn);
        return;
    }
    ConfigItems().append(item);
}

} // namespace

void AddConfItem(const QString &line, TLayoutState &s)
{
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return;
    try {
        // The checksum is taken over the line as written, before RewriteSetLine changes it.
        const quint32 crc = Crc32(line);
        const TItemLine parts = SplitItemLine(RewriteSetLine(line));
        const QString keyword = parts.Keyword.toUpper();
        if (ApplyDirective(keyword, parts.Options, s))
            return;

        TConfigItem item = GetItemTemplate(parts.Keyword);
        // The template's links and objects are cleared so that the new item starts with no chained
        // item, image or control of its own.
        item.Next = nullptr;
        item.Image = nullptr;
        item.Control = nullptr;
        item.Crc32 = crc;
        item.uid = AutomaticUid(item.ID);
        // A width set by the template is kept; only an unset one takes the state's width.
        if (!item.Wide)
            item.Wide = s.wide;
        item.ColourRight = s.colour;
        item.ColourLeft = s.textColour;
        item.AlignRight = s.align;
        item.AlignLeft = s.textAlign;
        item.FontFace = s.fontFace;
        item.FontSize = s.fontSize;
        item.TextWidth = -1;
        ParseOptions(item, parts.Options);
        // The current page is applied only when a title exists for it; otherwise the item keeps
        // the page it got from its template and options.
        if (s.currentPage > 0 && PageTitles().size() >= s.currentPage)
            item.Page = s.currentPage;
        if (OptionExists(item, QStringLiteral("active")) && !ItemOptionBool(item, QStringLiteral("active"), true))
            s.skip = 1;
        // An item is active only when it is global or on a page and no skip is pending. The count
        // drops by one per item read, so an IF that sets it to 2 deactivates the next two items,
        // while a false "active" option (skip 1) deactivates only its own item.
        item.Active = (item.Global || item.Page > 0) && s.skip == 0;
        if (s.skip > 0)
            --s.skip;
        ReadCommonOptions(item, s.engine);
        LoadTimeRun(item, s);
        // Under onload the item has already run and is not stored.
        if (!s.onload)
            AppendItem(item, keyword);
        WriteLog(QStringLiteral("AddConfItem"), keyword, logDebug);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("AddConfItem"), line, e, logError);
    }
}
