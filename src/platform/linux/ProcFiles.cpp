#include "platform/linux/ProcFiles.h"

#include "platform/SysTextFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool ReadPseudoFile(const QByteArray &path, QByteArray &out, qsizetype limit)
{
    return ReadSysTextFile(path.constData(), out, nullptr, limit);
}

qsizetype ReadPseudoFileInto(const char *path, char *buf, qsizetype size)
{
    return ReadPseudoFileAt(AT_FDCWD, path, buf, size);
}

qsizetype ReadPseudoFileAt(int dirFd, const char *name, char *buf, qsizetype size)
{
    if (size <= 0)
        return -1;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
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
