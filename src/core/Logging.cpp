/*
 * Writes log lines to a UTF-16LE file and to the systemd journal or syslog, all through one
 * process-wide state. DoWriteLog first checks atomic flags without locking, then calls
 * WriteLogFile under the mutex. In debug-on-error mode (bit 128), WriteLogFile keeps a ring of the
 * last 20 entries and dumps it on an error; otherwise it appends one formatted line. AppendToFile
 * opens, locks and closes the file for each write, and puts the banner first once per process.
 * Nothing is logged until WriteLogBanner sets LogActive.
 */
#include "core/Logging.h"

#include "core/AppPaths.h"
#include "core/ConfigurationFiles.h"
#include "core/Version.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cxxabi.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <syslog.h>
#include <unistd.h>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace {

struct TStackEntry
{
    qint64 utcMs = 0; // when it was logged, milliseconds since 1970 UTC; 0 for no entry
    TLogLevel level = logDebug;
    QString SMethodName;
    QString Info;
    QString InfoEx;
};

constexpr int StackSize = 20;

// Process-wide logging state. The fast-path fields are atomic so that a message nobody wants
// costs no lock; everything else is guarded by Mutex.
struct TLogState
{
    std::mutex Mutex;
    std::atomic<bool> LogActive{false};
    std::atomic<quint16> LogLevels{0};
    std::atomic<quint16> EventLogLevels{0};
    std::atomic<bool> Suppressed{false};
    QString LogFileName;
    QString RefusedFileName; // the configuration file named as log file, warned about
    // Reset only by ResetLoggingForTests, so the banner appears once per process even if the file
    // name changes.
    bool BannerWritten = false;
    // Version, kernel release and program path, filled in by WriteLogBanner; an entry whose utcMs
    // is 0 is skipped.
    TStackEntry Banner[3];
    // The last StackSize entries, a ring: StackNext is where the next one goes.
    TStackEntry StackEntries[StackSize];
    int StackNext = 0;
};

TLogState &State()
{
    static TLogState s;
    return s;
}

// Set while this thread is inside DoWriteLog. A log call made during a write is dropped rather
// than locking the non-recursive mutex a second time.
thread_local bool InLogWrite = false;

// Indexed by TLogLevel value, so the order must follow that enum from logDebug to logTiming.
const char *const LevelNames[] = {"DEBUG", "ERROR", "INFO", "DATA", "UI",
                                  "COLLECTOR", "WARN", "DEBUGONERROR", "USER", "TIMING"};

// Each UTF-16 code unit goes out low byte first, with no byte-order mark; a surrogate pair is
// written as two units.
QByteArray Utf16Le(const QString &s)
{
    QByteArray out;
    out.reserve(s.size() * 2);
    for (QChar c : s) {
        const ushort u = c.unicode();
        out.append(char(u & 0xff));
        out.append(char(u >> 8));
    }
    return out;
}

// Opens the log file for appending, creating it and its folders when missing. The file is
// held with an exclusive advisory lock for the write, so two instances writing the same file
// do not interleave inside a line.
int OpenLogFile(const QString &name)
{
    const QByteArray path = QFile::encodeName(name);
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        QDir().mkpath(QFileInfo(name).absolutePath());
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    if (fd >= 0)
        ::flock(fd, LOCK_EX);
    return fd;
}

bool WriteAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        // A short write continues from where it stopped and an interrupted call is retried; any
        // other error gives up, leaving part of the data written.
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

QByteArray EntryBytes(const TStackEntry &e)
{
    // Local time is worked out here, when a line is written: reading the clock for each entry
    // of the debug stack stays cheap.
    const TDateTime local = DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(e.utcMs));
    return Utf16Le(FormatLogLine(local, e.level, e.SMethodName, e.Info, e.InfoEx) + QStringLiteral("\r\n"));
}

void WriteEventLog(const QString &info, TLogLevel level);

// Writes lines to the log file; on the first opening in this process the banner goes first.
void AppendToFile(TLogState &s, const QByteArray &lines)
{
    if (s.LogFileName.isEmpty() || s.Suppressed)
        return;
    // A log named like a file of the configuration would corrupt it: nothing is written there,
    // and the refusal goes to standard error and the journal once, the log itself being closed.
    const bool refused = IsConfigurationFile(s.LogFileName);
    const int fd = refused ? -1 : OpenLogFile(s.LogFileName);
    if (refused || IsConfigurationFile(fd)) {
        if (fd >= 0)
            ::close(fd);
        // A refusal, whether by name or by the opened descriptor, writes nothing. RefusedFileName
        // limits the warning to once per file name, so naming a different refused file warns
        // again.
        if (s.RefusedFileName != s.LogFileName) {
            s.RefusedFileName = s.LogFileName;
            const QString text = QStringLiteral("The log file %1 is a file of the configuration; nothing is logged there")
                                     .arg(s.LogFileName);
            std::fprintf(stderr, "Orvane: %s\n", text.toLocal8Bit().constData());
            // Called directly, so this warning reaches the journal whatever EventLogLevels holds.
            WriteEventLog(text, logWarn);
        }
        return;
    }
    QByteArray data;
    // The banner sits between blank lines, ahead of the first lines this process writes.
    if (!s.BannerWritten) {
        data += Utf16Le(QStringLiteral("\r\n"));
        for (const TStackEntry &b : s.Banner) {
            if (b.utcMs != 0)
                data += EntryBytes(b);
        }
        data += Utf16Le(QStringLiteral("\r\n"));
        s.BannerWritten = true;
    }
    data += lines;
    WriteAll(fd, data);
    ::close(fd);
}

void WriteLogFile(TLogState &s, const QString &method, const QString &info, const QString &infoEx,
                  TLogLevel level)
{
    // Bit 1 (debug) lets every level through; bit 128 (debug-on-error) sends entries through the
    // ring.
    const quint16 levels = s.LogLevels;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // In debug-on-error mode every entry, of any level, goes into the ring with its infoEx. An
    // error writes a dump header and then the ring, oldest first, and empties it. Each dump
    // therefore shows at most the 20 entries up to and including the error.
    if (levels & 128) {
        s.StackEntries[s.StackNext] = TStackEntry{now, level, method, info, infoEx};
        s.StackNext = (s.StackNext + 1) % StackSize;
        if (level == logError) {
            QByteArray data = EntryBytes(TStackEntry{now, logError, QString(), QStringLiteral(" *** STACK DUMP ***"), QString()});
            // Oldest first: the ring from the slot the next entry would take.
            for (int i = 0; i < StackSize; ++i) {
                const TStackEntry &e = s.StackEntries[(s.StackNext + i) % StackSize];
                if (e.utcMs != 0)
                    data += EntryBytes(e);
            }
            for (TStackEntry &e : s.StackEntries)
                e = TStackEntry{};
            s.StackNext = 0;
            AppendToFile(s, data);
            return;
        }
    }
    // Other entries are still written at once when their level bit or the debug bit is set,
    // without infoEx. Example: with levels 128|4, an info entry is written and also kept in the
    // ring.
    const bool wanted = (levels & 1) || (levels & (1u << level));
    if (wanted)
        AppendToFile(s, EntryBytes(TStackEntry{now, level, method, info, QString()}));
}

bool PathExists(const char *p)
{
    struct stat st;
    return ::stat(p, &st) == 0;
}

void WriteEventLog(const QString &info, TLogLevel level)
{
    // Only error, info, user and warn reach the journal or syslog; any other level returns without
    // sending.
    int priority;
    switch (level) {
    case logError:
        priority = LOG_ERR;
        break;
    case logInfo:
    case logUser:
        priority = LOG_INFO;
        break;
    case logWarn:
        priority = LOG_WARNING;
        break;
    default:
        return;
    }
    const QByteArray text = EscapeLogText(info).toUtf8();
    // The journal is used when its socket exists, otherwise syslog through /dev/log; with neither,
    // nothing is sent.
    if (PathExists("/run/systemd/journal/socket")) {
        sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%i", priority,
                        "SYSLOG_IDENTIFIER=Orvane", nullptr);
    } else if (PathExists("/dev/log")) {
        openlog("Orvane", LOG_PID, LOG_USER);
        syslog(priority, "%s", text.constData());
        closelog();
    }
}

void DoWriteLog(const QString &method, const QString &info, const QString &infoEx, TLogLevel level)
{
    TLogState &s = State();
    // These loads take no lock, so a message nobody wants returns before the mutex is touched.
    if (!s.LogActive.load(std::memory_order_relaxed))
        return;
    const quint16 levels = s.LogLevels.load(std::memory_order_relaxed);
    // Suppressed blocks the journal here and the file in AppendToFile.
    const bool toEvent = (s.EventLogLevels.load(std::memory_order_relaxed) & (1u << level)) && !s.Suppressed;
    const bool toFile = (levels & 128) || (levels & 1) || (levels & (1u << level));
    if (!toFile && !toEvent)
        return;
    if (InLogWrite)
        return;
    InLogWrite = true;
    try {
        std::lock_guard<std::mutex> lock(s.Mutex);
        if (toFile)
            WriteLogFile(s, method, info, infoEx, level);
        if (toEvent)
            WriteEventLog(info, level);
    } catch (...) {
        // A message that cannot be written is lost; logging never fails its caller.
    }
    // Also reached after a caught exception, so the thread can log again.
    InLogWrite = false;
}

// A word matches only when followed by a blank. The callers append one to the list, so the last
// word counts too.
quint16 WordBits(const QString &words, const std::initializer_list<std::pair<const char *, int>> &table)
{
    quint16 bits = 0;
    for (const auto &[w, bit] : table) {
        if (words.contains(QLatin1String(w) + QLatin1Char(' ')))
            bits |= quint16(bit);
    }
    return bits;
}

} // namespace

QString EscapeLogText(const QString &text)
{
    // Fast path: most texts hold nothing to escape.
    const auto needsEscape = [](QChar c) {
        const ushort u = c.unicode();
        // Control characters other than tab are escaped, along with DEL, NEL and the Unicode line
        // and paragraph separators. This keeps one message on one line of the file and of the
        // journal.
        return (u < 0x20 && u != '\t') || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029;
    };
    if (std::none_of(text.begin(), text.end(), needsEscape))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        if (!needsEscape(c)) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        default:
            out += c.unicode() < 0x100 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                       : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

QString LogLevelName(TLogLevel level)
{
    // A level out of range gives an empty name instead of reading past LevelNames.
    if (level < logDebug || level > logTiming)
        return QString();
    return QString::fromLatin1(LevelNames[level]);
}

QString FormatLogLine(TDateTime dt, TLogLevel level, const QString &method, const QString &info,
                      const QString &infoEx)
{
    const QDateTime t = QDateTimeFromDateTime(dt);
    QString line = QLocale::system().toString(t.date(), QLocale::ShortFormat);
    line += t.time().toString(QStringLiteral(" HH:mm:ss:zzz"));
    line += QLatin1Char(' ');
    // "%-14.14s": left-aligned, padded or cut to exactly 14 characters.
    line += LogLevelName(level).leftJustified(14, QLatin1Char(' '), true);
    if (!method.isEmpty())
        line += QLatin1Char('[') + EscapeLogText(method) + QStringLiteral("] ");
    line += EscapeLogText(info);
    if (!infoEx.isEmpty())
        line += QStringLiteral(" [e:") + EscapeLogText(infoEx) + QLatin1Char(']');
    return line;
}

QString ExceptionText(const std::exception &e)
{
    const char *mangled = typeid(e).name();
    int status = 0;
    // __cxa_demangle returns malloc'd memory, which std::free releases. Status 0 means it worked;
    // otherwise the mangled name is shown.
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    const QString cls = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    return cls + QLatin1Char(' ') + QString::fromUtf8(e.what());
}

void WriteLog(const QString &methodName, const QString &info, TLogLevel level)
{
    DoWriteLog(methodName, info, QString(), level);
}

void WriteLog(const QString &methodName, const QString &info, const std::exception &e, TLogLevel level)
{
    if (!State().LogActive.load(std::memory_order_relaxed))
        return;
    DoWriteLog(methodName, info, ExceptionText(e), level);
}

void SetLogLevels(const QString &words)
{
    // An empty list leaves the levels unchanged, whereas SetEventLogLevels given empty text clears
    // its bits.
    if (words.isEmpty())
        return;
    const QString list = words.trimmed().toLower() + QLatin1Char(' ');
    quint16 bits = WordBits(list, {{"debug", 1}, {"info", 4}, {"data", 8}, {"ui", 16}, {"collector", 32},
                                   {"warn", 64}, {"user", 256}, {"timing", 512}});
    // debugonerror is tested first because "error " also occurs inside "debugonerror ". With
    // debugonerror, the plain error bit is not set.
    if (list.contains(QLatin1String("debugonerror ")))
        bits |= 128;
    else if (list.contains(QLatin1String("error ")))
        bits |= 2;
    // all gives 255, bits 1 to 128, and overrides the other words: debug lets every level through,
    // and debug-on-error keeps the ring as well.
    if (list.contains(QLatin1String("all ")))
        bits = 255;
    State().LogLevels = bits;
}

quint16 LogLevels()
{
    return State().LogLevels;
}

void SetEventLogLevels(const QString &words)
{
    const QString list = words.trimmed().toLower() + QLatin1Char(' ');
    State().EventLogLevels = WordBits(list, {{"error", 1 << logError}, {"info", 1 << logInfo},
                                             {"warn", 1 << logWarn}, {"user", 1 << logUser}});
}

quint16 EventLogLevels()
{
    return State().EventLogLevels;
}

void SetLogFileName(const QString &fileName)
{
    TLogState &s = State();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.LogFileName = fileName;
}

QString LogFileName()
{
    TLogState &s = State();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.LogFileName;
}

void WriteLogBanner()
{
    TLogState &s = State();
    std::lock_guard<std::mutex> lock(s.Mutex);
    // The ring is cleared so that entries from before the banner are never dumped.
    for (TStackEntry &e : s.StackEntries)
        e = TStackEntry{};
    s.StackNext = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    s.Banner[0] = TStackEntry{now, logInfo, QString(),
                              QStringLiteral("Orvane version %1.%2.%3.%4")
                                  .arg(ORVANE_VERSION_MAJOR)
                                  .arg(ORVANE_VERSION_MINOR)
                                  .arg(ORVANE_VERSION_PATCH)
                                  .arg(ORVANE_VERSION_BUILD),
                              QString()};
    struct utsname u;
    // If uname fails, the second banner entry is emptied, and AppendToFile skips it.
    if (::uname(&u) == 0)
        s.Banner[1] = TStackEntry{now, logInfo, QString(),
                                  QStringLiteral("Linux version ") + QString::fromLocal8Bit(u.release), QString()};
    else
        s.Banner[1] = TStackEntry{};
    s.Banner[2] = TStackEntry{now, logInfo, QString(), QStringLiteral("Path: ") + ExecutableDir(), QString()};
    // Logging begins only here; until then DoWriteLog returns at once.
    s.LogActive = true;
}

void StopLogging()
{
    State().LogActive = false;
}

bool LogActive()
{
    return State().LogActive;
}

// While set, this blocks both file and journal output, but the ring still fills.
void SetLogSuppressed(bool suppressed)
{
    State().Suppressed = suppressed;
}

void ResetLoggingForTests()
{
    TLogState &s = State();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.LogActive = false;
    s.LogLevels = 0;
    s.EventLogLevels = 0;
    s.Suppressed = false;
    s.LogFileName.clear();
    s.RefusedFileName.clear();
    s.BannerWritten = false;
    for (TStackEntry &e : s.Banner)
        e = TStackEntry{};
    for (TStackEntry &e : s.StackEntries)
        e = TStackEntry{};
    s.StackNext = 0;
}
