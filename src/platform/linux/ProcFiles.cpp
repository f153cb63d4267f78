#include "platform/linux/ProcFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool ReadPseudoFile(const QByteArray &path, QByteArray &out, qsizetype limit)
{
    out.clear();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[8192];
    bool ok = true;
    while (out.size() < limit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        out.append(buf, qsizetype(n));
    }
    ::close(fd);
    if (out.size() > limit)
        out.truncate(limit);
    return ok;
}

qsizetype ReadPseudoFileInto(const char *path, char *buf, qsizetype size)
{
    if (size <= 0)
        return -1;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    qsizetype total = 0;
    while (total < size - 1) {
        const ssize_t n = ::read(fd, buf + total, size_t(size - 1 - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return -1;
        }
        if (n == 0)
            break;
        total += n;
    }
    ::close(fd);
    buf[total] = '\0';
    return total;
}

bool ReadFirstLine(const QByteArray &path, QByteArray &line)
{
    QByteArray all;
    if (!ReadPseudoFile(path, all, 64 * 1024))
        return false;
    const qsizetype nl = all.indexOf('\n');
    line = nl >= 0 ? all.left(nl) : all;
    return true;
}
