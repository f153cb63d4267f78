#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The utmp record types that are sessions.
constexpr int UtmpLoginProcess = 6;
constexpr int UtmpUserProcess = 7;

// One login session, as logind or the utmp file tells it.
struct TSessionRecord
{
    QString Id;          // logind's session id; for utmp the login process's pid
    QString State;       // logind: "active", "online", "closing"; empty for utmp
    QString Class;       // logind: "user", "greeter", ...
    int UtmpType = 0;    // UtmpUserProcess or UtmpLoginProcess for utmp records, 0 for logind
    QString Tty;
    QString Seat;
    QString Service;
    QString RemoteHost;
    QString UserName;
    qint64 Leader = 0;   // the session's first process, 0 when unknown
};

// The sessions of a utmp file (USER_PROCESS and LOGIN_PROCESS records, in file order). False
// when the file cannot be read.
bool ReadUtmpSessions(const QString &path, QList<TSessionRecord> &out, QString *error = nullptr);

// The utmp file of the system (_PATH_UTMP, /run/utmp on Linux).
QString SystemUtmpPath();

// A process's command line (arguments joined by spaces) and one of its environment
// variables, from <root>/proc/PID; empty when unreadable.
QString ProcessCommandLine(qint64 pid, const QString &root = QStringLiteral("/"));
QString ProcessEnvironmentValue(qint64 pid, const QByteArray &name, const QString &root = QStringLiteral("/"));
