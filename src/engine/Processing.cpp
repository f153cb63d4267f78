/*
 * Runs an item's collection and turns its raw rows into display lines. DoProc clears the collected
 * data, keeping the previous rows in LastRawValues, and runs the item's provider. ProcessData
 * expands the display and label templates for each row into the Results and Text line lists. It
 * then sets user variables, hidden state, alarms, CSV output, colours and the item log. Both
 * functions catch every exception, log it and return false.
 */
#include "engine/Processing.h"

#include "core/Catalogue.h"
#include "core/Colors.h"
#include "core/ConfigurationFiles.h"
#include "core/DateTime.h"
#include "core/Logging.h"
#include "core/MainThread.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "engine/Alarms.h"
#include "engine/Expansion.h"
#include "engine/SetVariables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <stdexcept>

bool DoProc(TConfigItem &item)
{
    WriteLog(QStringLiteral("DoProc"), QString(), logDebug);
    try {
        TItemData &d = item.RawData;
        // The previous rows are saved before the clear, so they stay available after the new
        // collection.
        d.LastRawValues = d.RawValues;
        // The time is set before the provider runs, so it is set even when the provider throws.
        d.CollectedTime = NowDateTime();
        d.RawValues.clear();
        d.Titles.clear();
        d.Results.clear();
        d.Text.clear();
        d.LastError.clear();
        RunItemProvider(item);
        return true;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("DoProc"), item.ID, e, logError);
    } catch (...) {
        WriteLog(QStringLiteral("DoProc"), item.ID + QStringLiteral(" unknown exception"), logError);
    }
    return false;
}

void AddDisplayLines(const QString &text, TStringArray &lines, bool multirow)
{
    WriteLog(QStringLiteral("AddDisplayLines"), QString(), logDebug);
    if (text.isEmpty())
        return;
    // In multirow mode each '|' ends a line: "a||b" gives "a", "", "b". A final piece is added
    // only when non-empty, so "|||" appends three empty lines, which the padding below relies on.
    if (multirow) {
        QString rest = text;
        qsizetype bar;
        while ((bar = rest.indexOf(QLatin1Char('|'))) >= 0) {
            lines.append(rest.left(bar));
            rest.remove(0, bar + 1);
        }
        if (!rest.isEmpty())
            lines.append(rest);
        return;
    }
    // Without multirow, texts join onto the last line with commas: "x" then "y" give "x,y".
    if (lines.isEmpty())
        lines.append(QString());
    if (!lines.last().isEmpty())
        lines.last() += QLatin1Char(',');
    lines.last() += text;
}

void WriteItemLog(const TConfigItem &item, const QStringList &lines)
{
    // When RefuseConfigurationTarget returns true for the log path, nothing is written.
    if (RefuseConfigurationTarget(QStringLiteral("WriteItemLog"), item.LogFile))
        return;
    QFile f(item.LogFile);
    const QFileInfo fi(item.LogFile);
    // Creates the folder of a log file that does not exist yet.
    if (!fi.exists())
        QDir().mkpath(fi.absolutePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error(("cannot open " + item.LogFile + ": " + f.errorString()).toStdString());
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    // Lines end with CR LF and are encoded in the system's 8-bit encoding.
    QStringEncoder enc(QStringEncoder::System);
    const QByteArray bytes = enc.encode(text);
    // One write, so a line is never left half-written.
    if (f.write(bytes) != bytes.size())
        throw std::runtime_error(("cannot write " + item.LogFile + ": " + f.errorString()).toStdString());
}

namespace {

// When "color" parses, it sets both sides; when it does not, the left side takes the right's
// current value. "text-color" (no alsoLeft) changes the left side only when it parses.
void ApplyColour(const QString &text, qint32 *target, qint32 *alsoLeft)
{
    const QString expanded = ExpandVariablesAndExpressions(text);
    bool ok = false;
    const qint32 c = ParseBgrColor(expanded, &ok);
    if (ok) {
        *target = c;
        if (alsoLeft)
            *alsoLeft = c;
    } else if (alsoLeft) {
        *alsoLeft = *target;
    }
}

} // namespace

bool ProcessData(TConfigItem &item, TItemOutputs *outputs)
{
    WriteLog(QStringLiteral("ProcessData"), item.uid, logDebug);
    // A terminating application skips processing but still reports success.
    if (ApplicationTerminating())
        return true;
    try {
        TItemData &d = item.RawData;
        if (!d.LastError.isEmpty())
            WriteLog(QStringLiteral("ProcessData"), item.uid + QStringLiteral(" : ") + d.LastError, logError);

        const QString rowText = GetOption(item, QStringLiteral("row-text"), Variant(QString())).toString();
        const bool multirow = GetOption(item, QStringLiteral("multirow"), Variant(true)).toBool();
        const QString regex = GetOption(item, QStringLiteral("regex"), Variant(QString())).toString();
        const QString regexr = GetOption(item, QStringLiteral("regexr"), Variant(QString())).toString();
        const QString csv = GetOption(item, QStringLiteral("csv"), Variant(QString())).toString();
        const int csvType = GetOption(item, QStringLiteral("csvdatatype"), Variant(qint32(0))).toInt();
        const QString color = GetOption(item, QStringLiteral("color"), Variant(QString())).toString();
        const QString textColor = GetOption(item, QStringLiteral("text-color"), Variant(QString())).toString();

        QString joined;
        // With NoProcess set, Results and Text keep what they already hold.
        if (!item.NoProcess) {
            d.Results.clear();
            d.Text.clear();
            for (qsizetype r = 0; r < d.RawValues.size(); ++r) {
                TVarArray &row = d.RawValues[r];
                const QString value = ExpandChain(item, item.Display, row, regex, regexr);
                AddDisplayLines(value, d.Results, multirow);
                // `joined` collects every row's value, separated by "|" or ","; the trailing
                // separator is chopped further down.
                joined += value + (multirow ? QStringLiteral("|") : QStringLiteral(","));
                WriteLog(QStringLiteral("ProcessData"), item.uid + QLatin1Char(' ') + value, logData);
                // "row-text" labels every row; without it, only the first row gets the description
                // and later rows get no label.
                const QString labelTemplate = !rowText.isEmpty() ? rowText : (r == 0 ? item.Desc : QString());
                QString label = ExpandChain(item, labelTemplate, row, regex, regexr);
                // A first row whose label expands to nothing falls back to the description.
                if (label.isEmpty() && r == 0)
                    label = item.Desc;
                AddDisplayLines(label, d.Text, multirow);
                // Pads the shorter list with empty lines so both keep the same length. Value "a|b"
                // with label "L" adds one "|", giving Text "L", "".
                if (d.Results.size() > d.Text.size())
                    AddDisplayLines(QString(d.Results.size() - d.Text.size(), QLatin1Char('|')), d.Text, true);
                if (d.Text.size() > d.Results.size())
                    AddDisplayLines(QString(d.Text.size() - d.Results.size(), QLatin1Char('|')), d.Results, true);
            }
        }
        if (ApplicationTerminating())
            return true;
        if (!joined.isEmpty())
            joined.chop(1);
        SetUserVariables(item, joined);

        // Hidden value 2 marks an item hidden for lack of results. It is cleared when results
        // return; other Hidden values are left alone.
        if (!d.Results.isEmpty() && item.Hidden == 2)
            item.Hidden = 0;
        if (d.Results.isEmpty() && item.HideNoResult && item.Hidden == 0)
            item.Hidden = 2;
        // Items that do not hide on empty results show NoResultDisplay, or else the global
        // noresults text, with the description.
        if (d.Results.isEmpty() && !item.HideNoResult) {
            d.Results = TStringArray{!item.NoResultDisplay.isEmpty() ? item.NoResultDisplay : TextStrings()->noresults};
            d.Text = TStringArray{item.Desc};
        }

        item.AlarmsDisplay.clear();
        SetAlarms2(item);

        // The CSV is written after the alarms and the no-result lines; csvdatatype 1 selects the
        // raw values, any other value the texts.
        if (!csv.isEmpty() && outputs)
            outputs->WriteItemCsv(item, csv, csvType == 1);

        if (!color.isEmpty())
            ApplyColour(color, &item.ColourRight, &item.ColourLeft);
        if (!textColor.isEmpty())
            ApplyColour(textColor, &item.ColourLeft, nullptr);

        // One log line per raw row, written only when both LogFile and LogText are set;
        // WriteItemLog errors are caught below.
        if (!item.LogFile.isEmpty() && !item.LogText.isEmpty()) {
            QStringList lines;
            for (TVarArray &row : d.RawValues)
                lines << ExpandChain(item, item.LogText, row, regex, regexr);
            if (!lines.isEmpty())
                WriteItemLog(item, lines);
        }
        return true;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("ProcessData"), item.uid, e, logError);
    } catch (...) {
        WriteLog(QStringLiteral("ProcessData"), item.uid + QStringLiteral(" unknown exception"), logError);
    }
    return false;
}
