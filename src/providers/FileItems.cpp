/*
 * Fills the file items. ItemFileName builds every path from the "file" option, expanding user and
 * environment variables and turning backslashes into slashes. The three text readers then try the
 * configuration home for relative names through WithHomeFallback. They open files through
 * OpenTextFile, where a missing path or a folder yields no rows and any other failure leaves as a
 * std::runtime_error. GetFileInfo calls statx itself, so that it can report a creation time where
 * the file system keeps one.
 */
#include "providers/FileItems.h"

#include "config/ConfigHome.h"
#include "config/CsvParser.h"
#include "core/DateTime.h"
#include "core/EnvVars.h"
#include "core/FileVersion.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/UnixTime.h"
#include "engine/UserVariables.h"
#include "providers/DirectorySize.h"
#include "providers/TextFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

QString TimeText(const struct statx_timestamp &t)
{
    // Whole seconds only; nanoseconds are dropped.
    return DateTimeText(UnixToLocalDateTime(qint64(t.tv_sec)));
}

[[noreturn]] void Raise(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// The lines a text item reads; false (and no values) when no file has the name.
bool OpenTextFile(const QString &name, TTextFile &file)
{
    // A path of kind Other is opened like a regular file.
    const TPathState state = PathState(name);
    switch (state.Kind) {
    case TPathKind::Missing:
    case TPathKind::Folder:
        return false;
    case TPathKind::Error:
        Raise(name + QStringLiteral(": ") + state.Error);
    case TPathKind::File:
    case TPathKind::Other:
        break;
    }
    if (!file.Open(name))
        Raise(file.Error());
    return true;
}

void ReadAllLines(TTextFile &file, QStringList &lines)
{
    if (!file.ReadAll(lines))
        Raise(file.Error());
}

} // namespace

QString ItemFileName(const TConfigItem &item)
{
    QString name = ExpandEnvVars(ReplaceUserVariables(OptionText(item, QStringLiteral("file"))), -1);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

QString WithHomeFallback(const QString &name)
{
    // The fallback applies only to relative names that do not exist as given. For example,
    // "notes.txt" missing here but present in the configuration home becomes ConfigHome() +
    // "/notes.txt". When neither exists, the name stays as written.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || PathState(name).Kind != TPathKind::Missing)
        return name;
    const QString atHome = ConfigHome() + QLatin1Char('/') + name;
    return PathState(atHome).Kind == TPathKind::Missing ? name : atHome;
}

void GetFileInfo(PConfigItem pItem)
{
    TConfigItem &item = *pItem;
    const QString method = QStringLiteral("GetFileInfo");
    const QString name = ItemFileName(item);
    WriteLog(method, name, logDebug);
    SetStringArray(item.RawData.Titles, {QStringLiteral("file_name"), QStringLiteral("size"), QStringLiteral("version"),
                                         QStringLiteral("create_time"), QStringLiteral("last_write_time"),
                                         QStringLiteral("last_access_time")});
    qint64 size = -1;
    QString version, created, written, accessed;
    struct statx sx;
    // An empty name skips statx and is treated as missing.
    const int rc = name.isEmpty() ? -1
                                  : ::statx(AT_FDCWD, QFile::encodeName(name).constData(), AT_STATX_SYNC_AS_STAT,
                                            STATX_BASIC_STATS | STATX_BTIME, &sx);
    // errno is taken at once, before later calls can change it.
    const int err = rc == 0 ? 0 : (name.isEmpty() ? ENOENT : errno);
    if (rc == 0) {
        // A folder's size is the total from DirectorySize, and it has no version text.
        if (S_ISDIR(sx.stx_mode)) {
            int skipped = 0;
            size = DirectorySize(name, &skipped);
            if (skipped > 0)
                WriteLog(method, QStringLiteral("%1: %2 folder(s) below it could not be read").arg(name).arg(skipped), logDebug);
        } else {
            size = qint64(sx.stx_size);
            version = FileVersionText(name, true);
        }
        // Not every file system records when a file was made; the other times stand alone.
        if (sx.stx_mask & STATX_BTIME)
            created = TimeText(sx.stx_btime);
        written = TimeText(sx.stx_mtime);
        accessed = TimeText(sx.stx_atime);
    }
    SetDataArray(item.RawData.RawValues, {Variant(name), Variant(size), Variant(version), Variant(created),
                                          Variant(written), Variant(accessed)}, false);
    // A missing path still gives a row, with size -1 and empty times, but no error. Only other
    // failures, such as EACCES, set LastError.
    if (err != 0 && err != ENOENT && err != ENOTDIR)
        item.RawData.LastError = name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

void GetFileExist(PConfigItem pItem)
{
    TConfigItem &item = *pItem;
    const QString name = ItemFileName(item);
    const TPathState state = PathState(name);
    SetStringArray(item.RawData.Titles, {QStringLiteral("exists")});
    // True for files and paths of kind Other; false for folders, missing paths and errors.
    SetDataArray(item.RawData.RawValues, {Variant(state.Kind == TPathKind::File || state.Kind == TPathKind::Other)}, false);
    if (state.Kind == TPathKind::Error)
        item.RawData.LastError = name + QStringLiteral(": ") + state.Error;
}

void GetFileContents(PConfigItem pItem)
{
    TConfigItem &item = *pItem;
    const QString name = WithHomeFallback(ItemFileName(item));
    WriteLog(QStringLiteral("GetFileContents"), name, logDebug);
    TTextFile file;
    if (!OpenTextFile(name, file))
        return;
    // Negative values count as 0. When both are 0 the whole file is read; otherwise the head lines
    // come first and the tail lines follow.
    const int top = qMax(0, OptionInt(item, QStringLiteral("top"), 0));
    const int tail = qMax(0, OptionInt(item, QStringLiteral("tail"), 0));
    QStringList lines;
    if (top == 0 && tail == 0) {
        ReadAllLines(file, lines);
    } else {
        if (top > 0 && !file.ReadHead(top, lines))
            Raise(file.Error());
        QStringList last;
        if (tail > 0 && !file.ReadTail(tail, last))
            Raise(file.Error());
        lines += last;
    }
    SetStringArray(item.RawData.Titles, {QStringLiteral("text")});
    for (const QString &line : std::as_const(lines))
        SetDataArray(item.RawData.RawValues, {Variant(ExpandEnvVars(ReplaceUserVariables(line), -1))}, true);
}

void GetFile2Text(PConfigItem pItem)
{
    TConfigItem &item = *pItem;
    const QString name = WithHomeFallback(ItemFileName(item));
    const QString key = ReplaceUserVariables(OptionText(item, QStringLiteral("key")));
    TTextFile file;
    if (!OpenTextFile(name, file))
        return;
    QStringList lines;
    ReadAllLines(file, lines);
    SetStringArray(item.RawData.Titles, {QStringLiteral("key"), QStringLiteral("value")});
    for (const QString &line : std::as_const(lines)) {
        // A line is split at its first '=', so "a=b=c" gives key "a" and value "b=c". Lines
        // without '=' are skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString entry = line.left(eq);
        // An empty key keeps every entry; otherwise keys are compared without regard to case.
        if (!key.isEmpty() && entry.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        SetDataArray(item.RawData.RawValues, {Variant(entry), Variant(line.mid(eq + 1))}, true);
    }
}

void GetFileCsv(PConfigItem pItem)
{
    TConfigItem &item = *pItem;
    const QString name = WithHomeFallback(ItemFileName(item));
    TTextFile file;
    if (!OpenTextFile(name, file))
        return;
    QStringList lines;
    ReadAllLines(file, lines);
    QString text;
    // The lines are joined again with CRLF endings into one text for ParseCsv, which reads it with
    // a comma separator and a header row unless the options say otherwise.
    for (const QString &line : std::as_const(lines))
        text += line + QStringLiteral("\r\n");
    ParseCsv(text, OptionInt(item, QStringLiteral("csv-field-count"), 0), QLatin1Char(','),
             OptionBool(item, QStringLiteral("csv-header"), true), item.RawData.Titles, item.RawData.RawValues);
}
