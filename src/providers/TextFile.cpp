/*
 * Reads text files as UTF-8 lines through a raw descriptor. Open stores the descriptor and the
 * size from fstat, then ReadAll, ReadHead and ReadTail read with pread at explicit offsets, so
 * they never move a file position. Each read caps the bytes it gathers at TextFileLimit and passes
 * them to SplitTextLines. Fail records failures as "path: text" for Error(). PathState classifies
 * a path with stat, separately from any open file.
 */
#include "providers/TextFile.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Size of each read and of the stack buffer used for it.
constexpr qint64 Chunk = 64 * 1024;

QString ErrnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Line ends in the bytes; CR LF counts once.
qint64 CountLineEnds(const char *p, qint64 n)
{
    qint64 count = 0;
    for (qint64 i = 0; i < n; ++i) {
        // A CR counts only when the next byte in the same range is not LF; a CR that is the last
        // byte counts, which is why callers correct for a pair split between chunks. Example:
        // "a\r\nb\rc\n" gives 3.
        if (p[i] == '\n' || (p[i] == '\r' && (i + 1 >= n || p[i + 1] != '\n')))
            ++count;
    }
    return count;
}

} // namespace

TPathState PathState(const QString &path)
{
    struct stat st;
    // An empty path, or a stat error of ENOENT or ENOTDIR, gives the default Missing state; any
    // other error gives Error with the system's text.
    if (path.isEmpty())
        return {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return {};
        return {TPathKind::Error, ErrnoText(err)};
    }
    if (S_ISREG(st.st_mode))
        return {TPathKind::File, {}};
    if (S_ISDIR(st.st_mode))
        return {TPathKind::Folder, {}};
    return {TPathKind::Other, {}};
}

// Example: "a\r\nb\n\nc" gives "a", "b", "", "c"; "a\n" gives only "a".
QStringList SplitTextLines(const QByteArray &bytes)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(body);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text after the last line end becomes a final line; a trailing line end leaves start at the
    // text's size, so no empty line is added.
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

TTextFile::~TTextFile()
{
    // The descriptor stays owned until destruction, including when Open failed after ::open
    // succeeded.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TTextFile::Fail(const QString &text)
{
    m_error = m_path + QStringLiteral(": ") + text;
    return false;
}

bool TTextFile::TooLarge()
{
    return Fail(QStringLiteral("too large to read (more than %1 bytes)").arg(TextFileLimit));
}

bool TTextFile::Open(const QString &path)
{
    // Set before any failure, so every error text starts with the path.
    m_path = path;
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0)
        return Fail(ErrnoText(errno));
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return Fail(ErrnoText(errno));
    if (!S_ISREG(st.st_mode))
        return Fail(QStringLiteral("not a regular file"));
    // Used by ReadAll's early size check and as the point ReadTail starts from; bytes added after
    // Open are not seen by ReadTail.
    m_size = qint64(st.st_size);
    return true;
}

bool TTextFile::ReadAll(QStringList &lines)
{
    // Without a successful Open this returns false and leaves Error() unchanged.
    if (m_fd < 0)
        return false;
    // Rejects a file already too large at Open without reading it; the check inside the loop
    // catches growth.
    if (m_size > TextFileLimit)
        return TooLarge();
    QByteArray bytes;
    char buf[Chunk];
    qint64 at = 0;
    for (;;) {
        const ssize_t n = ::pread(m_fd, buf, sizeof buf, off_t(at));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(ErrnoText(errno));
        }
        if (n == 0)
            break;
        // The file may grow while it is read.
        if (bytes.size() + n > TextFileLimit)
            return TooLarge();
        bytes.append(buf, n);
        at += n;
    }
    lines = SplitTextLines(bytes);
    return true;
}

bool TTextFile::ReadHead(int count, QStringList &lines)
{
    if (m_fd < 0)
        return false;
    QByteArray bytes;
    char buf[Chunk];
    qint64 ends = 0;
    for (;;) {
        // The offset is the number of bytes kept so far, so each chunk follows the previous one.
        const ssize_t n = ::pread(m_fd, buf, sizeof buf, off_t(bytes.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(ErrnoText(errno));
        }
        if (n == 0)
            break;
        if (bytes.size() + n > TextFileLimit)
            return TooLarge();
        // A CR at the end of the previous chunk counted as a line end of its own; an LF
        // starting this one belongs to it.
        const bool pairSplit = !bytes.isEmpty() && bytes.endsWith('\r') && buf[0] == '\n';
        bytes.append(buf, n);
        ends += CountLineEnds(buf, n) - (pairSplit ? 1 : 0);
        // Stopping only after more than `count` line ends ensures the first `count` lines are
        // complete; mid then drops the rest. Example: count 2 and "a\nb\nc\n" gives ends 3, then
        // "a", "b".
        if (ends > count)
            break;
    }
    lines = SplitTextLines(bytes).mid(0, count);
    return true;
}

bool TTextFile::ReadTail(int count, QStringList &lines)
{
    if (m_fd < 0)
        return false;
    // Chunks from the end backwards, counting line ends as they come (a CR LF pair split
    // between two chunks counts once); the file's own final line end closes the last line and
    // does not count.
    qint64 from = m_size;
    qint64 total = 0;
    qint64 ends = 0;
    bool first = true;
    std::vector<QByteArray> parts;
    for (;;) {
        // Chunks shrink at the start of the file: the last read takes only the bytes left before
        // `from`.
        const qint64 take = qMin(Chunk, from);
        if (take <= 0)
            break;
        if (total + take > TextFileLimit)
            return TooLarge();
        QByteArray part(take, Qt::Uninitialized);
        qint64 got = 0;
        while (got < take) {
            const ssize_t n = ::pread(m_fd, part.data() + got, size_t(take - got), off_t(from - take + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return Fail(ErrnoText(errno));
            if (n == 0)
                break; // the file shrank: what was read stands
            got += n;
        }
        part.truncate(got);
        from -= take;
        qint64 counted = CountLineEnds(part.constData(), part.size());
        // The LF at the start of the later part was already counted; the CR ending this part also
        // counted, so the pair is counted once here.
        if (!parts.empty() && part.endsWith('\r') && parts.back().startsWith('\n'))
            --counted;
        if (first) {
            first = false;
            // Only the first part read holds the file's final byte, so only it can hold the final
            // line end.
            if (!part.isEmpty() && IsLineEnd(part.back()))
                --counted;
        }
        ends += counted;
        total += part.size();
        parts.push_back(part);
        // More than `count` line ends before the last line's end: the lines are complete.
        if (ends >= count)
            break;
    }
    QByteArray bytes;
    bytes.reserve(total);
    // Parts were collected from the end backwards, so they are joined in reverse to restore file
    // order.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        bytes += *it;
    QStringList all = SplitTextLines(bytes);
    // Unless the file's start was reached, the first line is a partial one.
    if (from > 0 && !all.isEmpty())
        all.removeFirst();
    // Keeps at most the last `count` lines; when fewer were found, all of them.
    lines = all.mid(qMax<qsizetype>(0, all.size() - count));
    return true;
}
