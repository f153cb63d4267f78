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
    // One read: the kernel produces these files whole on each read, so a buffer with room for
    // the file gets all of it at once (asking again would only return the end).
    ssize_t n;
    do {
        n = ::read(fd, buf, size_t(size - 1));
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n < 0)
        return -1;
    buf[n] = '\0';
    return n;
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
