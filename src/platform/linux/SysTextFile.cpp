/*
 * Reads small kernel text files from procfs or sysfs into a byte array through raw POSIX calls,
 * with a cap on size, and builds the paths of such files below an optional root directory.
 * ReadSysFirstLine and the QString overload both end in the char-path reader.
 */
#include "platform/SysTextFile.h"

#include "core/SystemError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool ReadSysTextFile(const char *path, QByteArray &out, QString *error, qsizetype limit)
{
    // out is cleared first, so a failed open leaves it empty.
    out.clear();
    // O_NONBLOCK keeps a FIFO planted where a file is expected from blocking the caller.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (error)
            *error = SystemErrorMessage(errno);
        return false;
    }
    // The buffer starts at 4096 bytes and doubles whenever it is full, capped at limit. With limit
    // 65536 it goes 4096, 8192 and so on up to 65536, and a longer file is cut there and still
    // reported as read.
    qsizetype chunk = 4096;
    out.resize(chunk);
    qsizetype used = 0;
    bool ok = true;
    for (;;) {
        if (used == out.size()) {
            if (out.size() >= limit)
                break;
            out.resize(qMin(limit, out.size() * 2));
        }
        const ssize_t n = ::read(fd, out.data() + used, size_t(out.size() - used));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = SystemErrorMessage(errno);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        used += n;
    }
    ::close(fd);
    // The buffer is cut back to the bytes actually read, after a read error too, so out keeps
    // whatever came before the error.
    out.truncate(used);
    return ok;
}

bool ReadSysTextFile(const QString &path, QByteArray &out, QString *error, qsizetype limit)
{
    return ReadSysTextFile(QFile::encodeName(path).constData(), out, error, limit);
}

std::optional<QString> ReadSysFirstLine(const QString &path)
{
    QByteArray data;
    if (!ReadSysTextFile(path, data, nullptr, 64 * 1024))
        return std::nullopt;
    const qsizetype nl = data.indexOf('\n');
    if (nl >= 0)
        data.truncate(nl);
    // Only the text before the first line end is kept, decoded as UTF-8 and trimmed. A read
    // failure gives nullopt and its reason is dropped.
    return QString::fromUtf8(data).trimmed();
}

QString RootedPath(const QString &root, const char *absolutePath)
{
    if (root.isEmpty() || root == QLatin1String("/"))
        return QString::fromUtf8(absolutePath);
    QString r = root;
    // Trailing slashes on the root are dropped, so "/tmp/r//" and "/proc" make "/tmp/r/proc". An
    // empty root or "/" leaves the path as it is.
    while (r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r + QString::fromUtf8(absolutePath);
}
