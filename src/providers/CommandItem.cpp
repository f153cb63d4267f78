/*
 * Runs a configured program for a command item and turns its output into the item's raw data.
 * RunCommandItem expands the program path and each argument word, runs the program in the
 * configuration home through RunCommand, and decodes the output bytes by the item's code page. It
 * then either parses the output as CSV or stores one four-column row, with decode and time-out
 * problems joined into LastError.
 */
#include "providers/CommandItem.h"

#include "config/ConfigHome.h"
#include "config/CsvParser.h"
#include "core/EnvVars.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/WorkStop.h"
#include "engine/UserVariables.h"
#include "platform/CommandRun.h"
#include "providers/CommandText.h"

#include <cstring>
#include <stdexcept>

namespace {

QString Expanded(const QString &text)
{
    // User variables are replaced before environment variables, so a user variable's value may
    // itself contain %NAME% references that are then expanded.
    return ExpandEnvVars(ReplaceUserVariables(text), -1);
}

// Blanks and control characters off both ends.
QString TrimControls(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    // Every code point up to 32 counts as a blank; text made only of such characters gives empty
    // text.
    while (from < to && text.at(from).unicode() <= 32)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}

} // namespace

void RunCommandItem(TConfigItem &item, qint64 timeLimitMs)
{
    const QString method = QStringLiteral("GetDosOutput");
    QString program = Expanded(OptionText(item, QStringLiteral("file")));
    program.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString parameters = OptionText(item, QStringLiteral("parameters"));
    QStringList words;
    QString error;
    // Words are split before expansion, so an expanded value containing blanks stays one argument;
    // an unclosed quote aborts the item with the splitter's message.
    if (!SplitArgumentWords(parameters, words, &error))
        throw std::runtime_error(error.toStdString());
    for (QString &w : words)
        w = Expanded(w);
    WriteLog(method, program + QLatin1Char(' ') + words.join(QLatin1Char(' ')), logDebug);

    TCommandRequest request;
    request.Program = program;
    request.Arguments = words;
    request.WorkDir = ConfigHome();
    // -1 leaves ending the command to the threaded item's own thread time-out.
    request.TimeLimitMs = item.Threaded > 0 ? -1 : timeLimitMs;
    request.ShouldStop = [] { return WorkShouldStop(); };
    const TCommandResult run = RunCommand(request);
    if (!run.Started)
        WriteLog(method, QStringLiteral("Cannot start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(run.StartError))),
                 logError);
    // Only a warning: the output kept up to the limit is still decoded and stored.
    if (run.OutputCut)
        WriteLog(method, QStringLiteral("%1 wrote more than %2 bytes; the rest was read and dropped").arg(program).arg(request.OutputLimit),
                 logWarn);

    QString decodeError;
    const QString output = DecodeCommandOutput(run.Output, OptionInt(item, QStringLiteral("code-page"), -1), &decodeError);
    WriteLog(method, output, logData);
    QStringList errors;
    if (!decodeError.isEmpty())
        errors << decodeError;
    if (run.Ended)
        errors << QStringLiteral("command timed out");

    if (OptionBool(item, QStringLiteral("read-as-csv"), false)) {
        // On the CSV route LastError is set before parsing, and the function returns without
        // writing the four-column row.
        if (!errors.isEmpty())
            item.RawData.LastError = errors.join(QStringLiteral("; "));
        ParseCsv(output, OptionInt(item, QStringLiteral("csv-field-count"), 0), QLatin1Char(','),
                 OptionBool(item, QStringLiteral("csv-header"), true), item.RawData.Titles, item.RawData.RawValues);
        return;
    }
    QString text = OptionBool(item, QStringLiteral("trim"), false) ? TrimControls(output) : output;
    // \r\n is replaced before \n, otherwise each CRLF would leave a stray \r before the |;
    // example: "a\r\nb\n" becomes "a|b|".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
    text.replace(QLatin1Char('\n'), QLatin1Char('|'));
    SetStringArray(item.RawData.Titles, {QStringLiteral("execute_result"), QStringLiteral("last_error"),
                                         QStringLiteral("exit_code"), QStringLiteral("output")});
    // execute_result is 1 only when the program started; last_error carries the errno of a failed
    // start.
    SetDataArray(item.RawData.RawValues, {Variant(qint32(run.Started ? 1 : 0)), Variant(qint32(run.StartError)),
                                          Variant(qint32(run.ExitCode)), Variant(text)}, false);
    if (!errors.isEmpty())
        item.RawData.LastError = errors.join(QStringLiteral("; "));
}

void GetCommandOutput(PConfigItem pItem)
{
    RunCommandItem(*pItem, CommandTimeLimitMs);
}
