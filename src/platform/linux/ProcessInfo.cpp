/*
 * Finds a display name for a process through an open handle on its /proc folder. It prefers the
 * executable link, then the first command-line argument, then the kernel's short name.
 * GetProcessName opens that folder under a root and delegates. EnableProcessPrivilege only reports
 * whether the caller is root or holds bit 19 of its effective capabilities.
 */
#include "platform/ProcessInfo.h"

#include "core/Logging.h"
#include "core/SystemError.h"
#include "platform/linux/PseudoFile.h"
#include "platform/linux/TextLines.h"
#include "platform/linux/ProcessDir.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString BaseName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? path.mid(slash + 1) : path;
}

} // namespace

TProcessName GetProcessNameAt(int pidDirFd)
{
    TProcessName r;
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlinkat(pidDirFd, "exe", buf, PATH_MAX);
    if (n > 0) {
        QString target = QFile::decodeName(QByteArray(buf, int(n)));
        // The kernel appends " (deleted)" to the link of an executable removed after it started.
        // Those 10 characters are dropped, so the name stays the file's.
        if (target.endsWith(QLatin1String(" (deleted)")))
            target.chop(10);
        r.Name = BaseName(target);
        if (!r.Name.isEmpty())
            return r;
    }
    // Kept for the final error message, since the reads below can change errno.
    const int readlinkErr = errno;

    // Without the executable link (another user's process) the kernel's short name is the
    // reliable one; the first argument only lends its full length when it is the same program
    // (the short name is cut at 15 characters, and "sshd: user" style titles are not names).
    const qsizetype commLen = ReadPseudoFileAt(pidDirFd, "comm", buf, 257);
    // At most 256 bytes are read: the buffer size 257 leaves room for the NUL.
    const QString comm = commLen > 0 ? QString::fromLocal8Bit(buf, commLen).trimmed() : QString();
    const qsizetype cmdLen = ReadPseudoFileAt(pidDirFd, "cmdline", buf, 4097);
    if (cmdLen > 0) {
        // cmdline separates arguments with NULs, so strnlen keeps only the first one.
        const QString argv0 = BaseName(QString::fromLocal8Bit(buf, qsizetype(::strnlen(buf, size_t(cmdLen)))));
        // Example: with comm "backup-schedule" and argv0 "backup-scheduler", the full argument
        // wins. With argv0 "sshd: user", the space keeps comm.
        if (!argv0.isEmpty() && (comm.isEmpty() || (argv0.startsWith(comm) && !argv0.contains(QLatin1Char(' '))))) {
            r.Name = argv0;
            return r;
        }
    }
    r.Name = comm;
    if (r.Name.isEmpty())
        r.Error = SystemErrorMessage(readlinkErr ? readlinkErr : ENOENT);
    return r;
}

TProcessName GetProcessName(qint64 pid, const QString &root)
{
    const QByteArray dir = QFile::encodeName(RootedPath(root, QStringLiteral("/proc/%1").arg(pid)));
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return TProcessName{QString(), SystemErrorMessage(errno)};
    TProcessName r = GetProcessNameAt(fd);
    ::close(fd);
    return r;
}

bool EnableProcessPrivilege(bool state, const QString &name)
{
    WriteLog(QStringLiteral("EnableProcessPrivilege"), name, logDebug);
    // state is ignored. The call only checks and never changes privileges.
    Q_UNUSED(state);
    // Root passes without looking at capabilities.
    if (::geteuid() == 0)
        return true;
    QByteArray status;
    if (!ReadPseudoFile("/proc/self/status", status))
        return false;
    for (const QByteArrayView line : TTextLines(status)) {
        QByteArrayView key, value;
        if (!SplitKeyValue(line, ':', key, value) || key != "CapEff")
            continue;
        bool ok = false;
        // CapEff is a hexadecimal mask. A value that fails to parse counts as lacking the bit.
        const quint64 caps = value.toULongLong(&ok, 16);
        constexpr int CapSysPtrace = 19;
        return ok && (caps & (quint64(1) << CapSysPtrace));
    }
    // No CapEff line in the status text gives false.
    return false;
}
