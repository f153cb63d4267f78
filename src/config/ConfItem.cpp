#include "config/ConfigHooks.h"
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

QString AutomaticUid(const QString &id)
{
    int count = 1;
    for (const TConfigItem &other : ConfigItems) {
        if (other.ID.compare(id, Qt::CaseInsensitive) == 0)
            ++count;
    }
    return count == 1 ? id.toLower() : id.toLower() + QString::number(count);
}

// Runs the item once while loading (onload), or assigns the variable of a SET item.
void LoadTimeRun(TConfigItem &item, TLayoutState &s)
{
    const TConfigHooks &hooks = ConfigHooks();
    if (s.onload || ItemOptionBool(item, QStringLiteral("onload"), false)) {
        if (item.Active && item.Proc && hooks.DoProc && hooks.DoProc(item)) {
            if (hooks.ProcessData)
                hooks.ProcessData(item);
            if (item.ID == QLatin1String("IF") && !item.RawData.RawValues.isEmpty()
                && !item.RawData.RawValues.first().isEmpty()) {
                bool ok = false;
                const bool value = item.RawData.RawValues.first().first().toBool(&ok);
                if (ok && !value)
                    s.skip = ItemOptionInt(item, QStringLiteral("eval"), 1);
            }
        }
    } else if (item.ID == QLatin1String("SET") && hooks.SetUserVariable) {
        hooks.SetUserVariable(OptionText(item, QStringLiteral("key")), HookExpand(OptionText(item, QStringLiteral("value"))));
    }
}

// The control of a BUTTON item: 0 none, 1 button, 2 hyperlink button. HYPERLINK and CONTROL
// become BUTTON items.
int ControlKind(TConfigItem &item, const QString &keyword)
{
    const QString base = keyword.endsWith(QLatin1Char('2')) ? keyword.chopped(1) : keyword;
    if (base == QLatin1String("BUTTON"))
        return ItemOptionBool(item, QStringLiteral("hyperlink"), false) ? 2 : 1;
    if (base == QLatin1String("HYPERLINK")) {
        SetOption(item, QStringLiteral("hyperlink"), Variant(QStringLiteral("1")));
        return 2;
    }
    // CONTROL
    switch (ItemOptionInt(item, QStringLiteral("type"), 0)) {
    case 0:
        return 1;
    case 1:
        SetOption(item, QStringLiteral("hyperlink"), Variant(QStringLiteral("1")));
        return 2;
    default:
        return 0;
    }
}

void CreateControl(TConfigItem &item, int kind)
{
    const auto &create = ConfigHooks().CreateButton;
    if (kind > 0 && create)
        create(item, kind == 2);
}

void AppendItem(TConfigItem &item, const QString &keyword)
{
    static const QStringList buttons{QStringLiteral("BUTTON"), QStringLiteral("HYPERLINK"), QStringLiteral("CONTROL")};
    static const QStringList chained{QStringLiteral("BUTTON2"), QStringLiteral("HYPERLINK2"), QStringLiteral("CONTROL2")};
    if (buttons.contains(keyword)) {
        const int kind = ControlKind(item, keyword);
        item.ID = QStringLiteral("BUTTON");
        CreateControl(item, kind);
        ConfigItems.append(item);
        return;
    }
    if (chained.contains(keyword)) {
        for (qsizetype i = ConfigItems.size() - 1; i >= 0; --i) {
            if (ConfigItems[i].ID != QLatin1String("BUTTON"))
                continue;
            TItemLink *tail = &ConfigItems[i].Next;
            while (*tail)
                tail = &(*tail)->Next;
            const int kind = ControlKind(item, keyword);
            item.ID = QStringLiteral("BUTTON");
            *tail = TItemLink(std::make_unique<TConfigItem>(item));
            CreateControl(**tail, kind);
            return;
        }
        WriteLog(QStringLiteral("AddConfItem"), keyword + QStringLiteral(" without an earlier BUTTON dropped"), logWarn);
        return;
    }
    ConfigItems.append(item);
}

} // namespace

void AddConfItem(const QString &line, TLayoutState &s)
{
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return;
    try {
        const quint32 crc = Crc32(line);
        const TItemLine parts = SplitItemLine(RewriteSetLine(line));
        const QString keyword = parts.Keyword.toUpper();
        if (ApplyDirective(keyword, parts.Options, s))
            return;

        TConfigItem item = GetItemTemplate(parts.Keyword);
        item.Next = nullptr;
        item.Image = nullptr;
        item.Control = nullptr;
        item.Crc32 = crc;
        item.uid = AutomaticUid(item.ID);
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
        if (s.currentPage > 0 && PageTitles.size() >= s.currentPage)
            item.Page = s.currentPage;
        if (OptionExists(item, QStringLiteral("active")) && !ItemOptionBool(item, QStringLiteral("active"), true))
            s.skip = 1;
        item.Active = (item.Global || item.Page > 0) && s.skip == 0;
        if (s.skip > 0)
            --s.skip;
        ReadCommonOptions(item);
        LoadTimeRun(item, s);
        if (!s.onload)
            AppendItem(item, keyword);
        WriteLog(QStringLiteral("AddConfItem"), keyword, logDebug);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("AddConfItem"), line, e, logError);
    }
}
