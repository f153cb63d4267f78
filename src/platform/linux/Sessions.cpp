/*
 * Lists login sessions from a utmp file, and reads a process's command line or one environment
 * variable from /proc under a root. ReadUtmpSessions reads the file directly as fixed-size utmpx
 * records, keeping only login and user entries. The /proc helpers return an empty string on a bad
 * pid or an unreadable file.
 */
#include "platform/Sessions.h"

#include "platform/linux/PseudoFile.h"

#include <QFile>

#include <paths.h>
#include <utmpx.h>

#include <cstring>

// The header's own utmp type constants must equal the system's values, since UtmpType stores the
// raw value.
static_assert(UtmpLoginProcess == LOGIN_PROCESS && UtmpUserProcess == USER_PROCESS);

namespace {

QString FixedText(const char *field, size_t size)
{
    // utmpx text fields need not end in a NUL, so the length is bounded by the field's size.
    return QString::fromUtf8(field, qsizetype(strnlen(field, size)));
}

} // namespace

QString SystemUtmpPath()
{
    return QStringLiteral(_PATH_UTMP);
}

bool ReadUtmpSessions(const QString &path, QList<TSessionRecord> &out, QString *error)
{
    // Read as a file of records rather than through getutxent, whose state is process-wide.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    struct utmpx u;
    // Reading stops at the first short read, so a partial trailing record is ignored.
    while (f.read(reinterpret_cast<char *>(&u), sizeof u) == qint64(sizeof u)) {
        if (u.ut_type != USER_PROCESS && u.ut_type != LOGIN_PROCESS)
            continue;
        TSessionRecord s;
        // The session id is the leader's pid as text.
        s.Id = QString::number(u.ut_pid);
        s.UtmpType = u.ut_type;
        s.Tty = FixedText(u.ut_line, sizeof u.ut_line);
        s.RemoteHost = FixedText(u.ut_host, sizeof u.ut_host);
        s.UserName = FixedText(u.ut_user, sizeof u.ut_user);
        s.Leader = u.ut_pid;
        out.append(s);
    }
    return true;
}

QString ProcessCommandLine(qint64 pid, const QString &root)
{
    QByteArray text;
    if (pid <= 0 || !ReadPseudoFile(RootedPath(root, QStringLiteral("/proc/%1/cmdline").arg(pid)), text))
        return QString();
    // Trailing NULs are dropped before the separators become spaces: "ls\0-l\0" gives "ls -l".
    while (text.endsWith('\0'))
        text.chop(1);
    text.replace('\0', ' ');
    return QString::fromLocal8Bit(text);
}

QString ProcessEnvironmentValue(qint64 pid, const QByteArray &name, const QString &root)
{
    QByteArray text;
    if (pid <= 0 || !ReadPseudoFile(RootedPath(root, QStringLiteral("/proc/%1/environ").arg(pid)), text))
        return QString();
    const QByteArray prefix = name + '=';
    // The first entry starting with "NAME=" wins. The prefix includes '=', so a longer name that
    // merely starts with NAME does not match.
    for (const QByteArray &entry : text.split('\0'))
        if (entry.startsWith(prefix))
            return QString::fromLocal8Bit(entry.mid(prefix.size()));
    return QString();
}
