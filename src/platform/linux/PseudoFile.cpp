/*
 * Opens the /proc, /sys and fixture files with flags that neither block nor adopt a terminal.
 * ReadPseudoFile reads a whole file in growing chunks up to a limit. ReadPseudoFileAt reads once
 * into a caller's buffer. ReadFirstLine and RootedPath build on these: every path is joined to a
 * root first.
 */
#include "platform/linux/PseudoFile.h"

#include "core/SystemError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int OpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

} // namespace

bool ReadPseudoFile(const char *path, QByteArray &out, QString *error, qsizetype limit)
{
    out.clear();
    const int fd = ::open(path, OpenFlags);
    if (fd < 0) {
        if (error)
            *error = SystemErrorMessage(errno);
        return false;
    }
    // The first chunk is 4096 bytes, or the limit when that is smaller; a negative limit counts as
    // 0.
    out.resize(qMin<qsizetype>(4096, qMax<qsizetype>(limit, 0)));
    qsizetype used = 0;
    bool ok = true;
    for (;;) {
        if (used == out.size()) {
            // A full buffer at the limit stops the loop with success. The rest of the file stays
            // unread.
            if (out.size() >= limit)
                break;
            // The buffer doubles, capped at the limit. With a limit of 10000 it grows 4096, 8192,
            // then 10000.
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
    // Trims the unused tail of the last growth step.
    out.truncate(used);
    return ok;
}

bool ReadPseudoFile(const QString &path, QByteArray &out, QString *error, qsizetype limit)
{
    return ReadPseudoFile(QFile::encodeName(path).constData(), out, error, limit);
}

qsizetype ReadPseudoFileAt(int dirFd, const char *name, char *buf, qsizetype size)
{
    if (size <= 0)
        return -1;
    const int fd = ::openat(dirFd, name, OpenFlags);
    if (fd < 0)
        return -1;
    ssize_t n;
    do {
        // size - 1 leaves room for the NUL written below.
        n = ::read(fd, buf, size_t(size - 1));
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n < 0)
        return -1;
    buf[n] = '\0';
    return n;
}

std::optional<QString> ReadFirstLine(const QString &path)
{
    QByteArray data;
    if (!ReadPseudoFile(path, data, nullptr, 64 * 1024))
        return std::nullopt;
    const qsizetype nl = data.indexOf('\n');
    if (nl >= 0)
        data.truncate(nl);
    return QString::fromUtf8(data).trimmed();
}

QString RootedPath(const QString &root, const QString &absolutePath)
{
    if (root.isEmpty() || root == QLatin1String("/"))
        return absolutePath;
    QString r = root;
    // Trailing slashes are removed before joining: root "/srv/fix//" and "/proc" give
    // "/srv/fix/proc".
    while (r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r + absolutePath;
}

QString RootedPath(const QString &root, const char *absolutePath)
{
    return RootedPath(root, QString::fromUtf8(absolutePath));
}
