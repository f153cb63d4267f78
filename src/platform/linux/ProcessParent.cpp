/*
 * Gets a process's parent pid from the text of /proc/PID/stat under a root. ParseParentPid does
 * the parsing; ReadParentPid reads the file, at most 4096 bytes, and returns nothing on any
 * failure.
 */
#include "platform/ProcessParent.h"

#include "platform/linux/PseudoFile.h"

std::optional<qint64> ParseParentPid(const QByteArray &stat)
{
    // The last ')' ends the process name, which may contain spaces.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // ") S 1 ...": the state letter, then the parent pid.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 ppid = fields.at(1).toLongLong(&ok);
    // Non-numeric or negative values give nothing.
    if (!ok || ppid < 0)
        return std::nullopt;
    return ppid;
}

std::optional<qint64> ReadParentPid(qint64 pid, const QString &root)
{
    // Pid 0 and negative pids are never looked up.
    if (pid <= 0)
        return std::nullopt;
    QByteArray text;
    if (!ReadPseudoFile(RootedPath(root, QStringLiteral("/proc/%1/stat").arg(pid)), text, nullptr, 4096))
        return std::nullopt;
    return ParseParentPid(text);
}
