#pragma once

#include "core/ItemModel.h"
#include "platform/Sessions.h"

#include <QString>

#include <optional>

// RDS and RDSSESSIONS: the login sessions of the machine, from logind, else from utmp.

// What the session items are shown.
struct TSessionView
{
    QList<TSessionRecord> Sessions;
    QString ActiveSeat0;   // the id of seat0's active session; empty when none
    QString Current;       // the id of this program's session; empty when unknown
    QString SshConnection; // "client port server port" of the current session, when over ssh
};

class TSessionSource
{
public:
    virtual ~TSessionSource() = default;
    // Nothing when the source is not there.
    virtual std::optional<TSessionView> Read() = 0;
};

// logind over the system bus (DBUS_SYSTEM_BUS_ADDRESS read at each call), each call bounded by
// `timeoutMs`. The current session is $XDG_SESSION_ID, else the one logind names for this
// process.
class TLogindSessions : public TSessionSource
{
public:
    explicit TLogindSessions(int timeoutMs = 1000) : m_timeoutMs(timeoutMs) {}
    std::optional<TSessionView> Read() override;

private:
    int m_timeoutMs;
};

// A utmp file; the current session is the one on this program's terminal.
class TUtmpSessions : public TSessionSource
{
public:
    explicit TUtmpSessions(const QString &path = SystemUtmpPath()) : m_path(path) {}
    std::optional<TSessionView> Read() override;

private:
    QString m_path;
};

// logind when it answers, else utmp.
class TSystemSessions : public TSessionSource
{
public:
    std::optional<TSessionView> Read() override;
};

// The connect-state number of a session: logind active 0, online 4, closing 8, a greeter 1;
// utmp user process 0, login process 6. Nothing for a state without a number.
std::optional<quint32> SessionStateNumber(const TSessionRecord &s);
// The station name: the terminal, else the seat, else the service.
QString SessionStation(const TSessionRecord &s);
// A session id as a number when it is one, else as its text.
Variant SessionIdValue(const QString &id);
// An address text in its standard form ("2001:db8::1"); empty when it is none.
QString NormalAddressText(const QString &text);

void CollectRds(TConfigItem &item, TSessionSource &source);
void CollectRdsSessions(TConfigItem &item, TSessionSource &source);
void GetRds(PConfigItem pItem);
void GetRdsSessions(PConfigItem pItem);
