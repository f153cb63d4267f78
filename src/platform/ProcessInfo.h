#pragma once

#include <QString>

struct TProcessName
{
    QString Name;  // file name of the executable; empty when it cannot be found
    QString Error; // why, when Name is empty
};

// The executable name of a process: the file name of its executable link (without the
// " (deleted)" suffix), else the file name of its first argument, else its short command
// name. Reads `root`/proc.
TProcessName GetProcessName(qint64 pid, const QString &root = QStringLiteral("/"));

// Whether this process may read other users' processes (effective user 0 or CAP_SYS_PTRACE).
// Changes nothing; the name of the privilege asked for is only logged.
bool EnableProcessPrivilege(bool state, const QString &name);
