/*
 * Builds the item list from the [items] section. LoadItems reads the lines, substitutes a fallback
 * when there are none, and lets ApplySetSections turn set-section lines into user variables before
 * SetConfig runs. SetConfig saves items holding chart history, clears the list and feeds each line
 * to AddConfItem with one shared TLayoutState. It then places global items and moves saved
 * histories onto new items with the same Crc32.
 */
#include "config/ItemLoader.h"

#include "config/TextMatch.h"
#include "core/ChartHistory.h"
#include "core/Logging.h"
#include "core/MainThread.h"
#include "core/SharedState.h"

// Font and alignment start from the options in force; the base of percentage sizes is the options'
// font size, not their baseFontSize.
TLayoutState::TLayoutState(TOptions &opts, TLoadEngine &loadEngine)
    : options(opts),
      engine(loadEngine),
      fontFace(opts.fontFace),
      fontSize(opts.fontSize),
      baseFontSize(opts.fontSize),
      align(opts.align),
      textAlign(opts.textAlign)
{
}

namespace {

bool IsCommentOrEmpty(const QString &line)
{
    const QString t = line.trimmed();
    return t.isEmpty() || t.startsWith(QLatin1Char('#'));
}

} // namespace

void ClearConfig(TConfigArray &items)
{
    WriteLog(QStringLiteral("Configuration.ClearConfig"), QString(), logDebug);
    for (TConfigItem &item : items) {
        try {
            item.Next = nullptr;
            item.Control = nullptr;
            item.Image = nullptr;
        } catch (const std::exception &e) {
            WriteLog(QStringLiteral("Configuration.ClearConfig"), item.uid, e, logError);
        }
    }
    items.clear();
}

void ApplySetSections(QStringList &lines, const TInfoFile &ini, TLoadEngine &engine)
{
    static const QString prefix = QStringLiteral("set-section=");
    for (QString &line : lines) {
        if (!AsciiStartsWith(line, prefix))
            continue;
        QString name;
        QString text;
        // Parts are split at every comma, so key and value may come in either order; a later part
        // of the same kind replaces an earlier one.
        for (const QString &part : line.mid(prefix.size()).trimmed().split(QLatin1Char(','))) {
            const QString p = part.trimmed();
            if (AsciiStartsWith(p, u"key:"))
                name = p.mid(4);
            else if (AsciiStartsWith(p, u"value:"))
                text = ini.ReadSection(p.mid(6));
        }
        if (name.isEmpty() || text.isEmpty())
            continue;
        QString joined;
        // The section text is split at CRLF; comments and blank lines are dropped, and each kept
        // line ends with CRLF.
        for (const QString &l : text.split(QStringLiteral("\r\n"))) {
            if (!IsCommentOrEmpty(l))
                joined += l + QStringLiteral("\r\n");
        }
        engine.SetUserVariable(name, joined);
        // The emptied line is later removed as blank by SetConfig.
        line.clear();
    }
}

void SetConfig(QStringList lines, TLayoutState &state)
{
    WriteLog(QStringLiteral("SetConfig"), QString::number(lines.size()) + QStringLiteral(" items"), logDebug);
    TConfigArray kept;
    try {
        for (const TConfigItem &item : ConfigItems()) {
            if (!item.ChartData.Charts || item.ChartData.Charts->isEmpty())
                continue;
            // The copy drops Next, Control and Image, so it holds only the data and history a new
            // item may take over after ClearConfig.
            TConfigItem copy = item;
            copy.Next = nullptr;
            copy.Control = nullptr;
            copy.Image = nullptr;
            kept.append(copy);
        }
        if (!ConfigItems().isEmpty())
            ClearConfig(ConfigItems());
        state.currentPage = 1;
        // Walks backwards so removing a line does not shift the lines still to be checked.
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            if (IsCommentOrEmpty(lines.at(i)))
                lines.removeAt(i);
        }
        // The skip counter starts at zero for every load, whatever the state was given.
        state.skip = 0;
        for (const QString &line : lines) {
            // A quit signal during the load: the lines left (and their load-time runs) are
            // not worth waiting for.
            if (ApplicationTerminating()) {
                WriteLog(QStringLiteral("SetConfig"), QStringLiteral("Load stopped: the program is ending"), logInfo);
                break;
            }
            qsizetype lead = 0;
            while (lead < line.size() && line.at(lead).unicode() <= 32)
                ++lead;
            AddConfItem(line.mid(lead), state);
        }
        SetGlobalItems();
        for (TConfigItem &item : ConfigItems()) {
            for (TConfigItem &old : kept) {
                if (old.Crc32 != item.Crc32 || !old.ChartData.Charts)
                    continue;
                item.ChartData = old.ChartData;
                item.ProcStartTime = old.ProcStartTime;
                item.ProcEndTime = old.ProcEndTime;
                item.RawData = old.RawData;
                // Resetting the kept history stops a second new item with the same Crc32 from
                // taking the same charts.
                old.ChartData.Charts.reset();
                break;
            }
        }
        // The histories no new item took go with the kept copies.
        kept.clear();
        WriteLog(QStringLiteral("SetConfig"), QStringLiteral("Items Loaded: ") + QString::number(ConfigItems().size()), logInfo);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("SetConfig"), QString(), e, logError);
    }
}

void LoadItems(const TInfoFile &ini, TOptions &options, const QString &configFileName, TLoadEngine &engine)
{
    WriteLog(QStringLiteral("Configuration.LoadItems"), QString(), logDebug);
    try {
        QStringList lines;
        try {
            lines = ini.ReadSectionValues(QStringLiteral("items"));
        } catch (const TSectionTooLarge &e) {
            WriteLog(QStringLiteral("Configuration.LoadItems"), QString(), e, logError);
            lines.clear();
        }
        if (lines.isEmpty()) {
            QString name = configFileName;
            // Unescaped, a comma would split the name into another option: "a,b.ini" becomes
            // "a\,b.ini" and is shown as "a,b.ini".
            name.replace(QLatin1Char(','), QStringLiteral("\\,"));
            lines << QStringLiteral("comment=text:Error: No items or config file not found.")
                  << QStringLiteral("comment=text:") + name;
        }
        // Set-section lines are handled before SetConfig, so their user variables exist when item
        // options are expanded.
        ApplySetSections(lines, ini, engine);
        TLayoutState state(options, engine);
        SetConfig(lines, state);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Configuration.LoadItems"), QString(), e, logError);
    }
}
