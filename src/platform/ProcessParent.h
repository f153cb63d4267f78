#pragma once

#include <QString>

#include <optional>

// The parent pid of a process, the fourth field of `root`/proc/PID/stat (0 for the first process
// and the kernel's own threads); nothing when the process is gone or its stat does not parse.
std::optional<qint64> ReadParentPid(qint64 pid, const QString &root = QStringLiteral("/"));

// The parent pid from the text of /proc/PID/stat. The command name may hold spaces and
// parentheses: fields are counted from the last ")".
std::optional<qint64> ParseParentPid(const QByteArray &stat);
