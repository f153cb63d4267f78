#include "platform/ProcessInfo.h"

#include "core/Logging.h"
#include "core/SystemError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace {

QString BaseName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? path.mid(slash + 1) : path;
}

QByteArray ReadSmallFile(const QString &path, qint64 limit)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(limit);
}

} // namespace

TProcessName GetProcessName(qint64 pid, const QString &procRoot)
{
    TProcessName r;
    const QString dir = procRoot + QLatin1Char('/') + QString::number(pid);

    char buf[PATH_MAX + 1];
    const QByteArray exe = QFile::encodeName(dir + QStringLiteral("/exe"));
    const ssize_t n = ::readlink(exe.constData(), buf, PATH_MAX);
    if (n > 0) {
        QString target = QFile::decodeName(QByteArray(buf, int(n)));
        if (target.endsWith(QLatin1String(" (deleted)")))
            target.chop(10);
        r.Name = BaseName(target);
        if (!r.Name.isEmpty())
            return r;
    }
    const int readlinkErr = errno;

    // Without the executable link (another user's process) the kernel's short name is the
    // reliable one; the first argument only lends its full length when it is the same program
    // (the short name is cut at 15 characters, and "sshd: user" style titles are not names).
    const QString comm = QString::fromLocal8Bit(ReadSmallFile(dir + QStringLiteral("/comm"), 256)).trimmed();
    const QByteArray cmdline = ReadSmallFile(dir + QStringLiteral("/cmdline"), 4096);
    if (!cmdline.isEmpty()) {
        const qsizetype nul = cmdline.indexOf('\0');
        const QString argv0 = BaseName(QString::fromLocal8Bit(nul >= 0 ? cmdline.left(nul) : cmdline));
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

bool EnableProcessPrivilege(bool state, const QString &name)
{
    WriteLog(QStringLiteral("EnableProcessPrivilege"), name, logDebug);
    Q_UNUSED(state);
    if (::geteuid() == 0)
        return true;
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.startsWith("CapEff:"))
            continue;
        bool ok = false;
        const quint64 caps = line.mid(7).trimmed().toULongLong(&ok, 16);
        constexpr int CapSysPtrace = 19;
        return ok && (caps & (quint64(1) << CapSysPtrace));
    }
    return false;
}
