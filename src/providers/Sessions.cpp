/*
 * Reads the login sessions and turns them into the RDS items. TSystemSessions asks logind over the
 * system bus first and falls back to utmp records. Both sources fill a TSessionView with the
 * session list, the current session's id and the SSH_CONNECTION text; logind also supplies the
 * active session of seat0. CollectRds writes one row describing the view and the current session,
 * and CollectRdsSessions writes one row per session that passes the item's filters. Both Collect
 * functions take any TSessionSource, so they can be run over another source.
 */
#include "providers/Sessions.h"

#include "core/Filter.h"
#include "core/Logging.h"
#include "core/OptionStore.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHostAddress>

#include <unistd.h>

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The first string of a (so) structure held in a property.
QString StructName(const QVariant &v)
{
    // A missing property arrives as an invalid QVariant and gives an empty name. Seat and
    // ActiveSession are (so) structures, and only their id is kept.
    if (!v.canConvert<QDBusArgument>())
        return QString();
    const QDBusArgument arg = v.value<QDBusArgument>();
    QString name;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> name >> path;
    arg.endStructure();
    return name;
}

// Holds a reference to the connection, so it must not outlive it; Read builds it inside the block
// where the bus lives.
class TBusCalls
{
public:
    TBusCalls(const QDBusConnection &bus, int timeoutMs) : m_bus(bus), m_timeoutMs(timeoutMs) {}

    std::optional<QDBusMessage> Call(const QString &path, const QString &interface, const QString &method,
                                     const QVariantList &args = {}) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kLogin, path, interface, method);
        call.setArguments(args);
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_timeoutMs);
        // A reply without arguments also counts as failure, so callers can read arguments().at(0)
        // without checking first.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return reply;
    }

    QVariantMap Properties(const QString &path, const QString &interface) const
    {
        // An empty map means the call failed; Read then leaves the session's property fields at
        // their defaults.
        const std::optional<QDBusMessage> r = Call(path, kProperties, QStringLiteral("GetAll"), {interface});
        if (!r)
            return {};
        return qdbus_cast<QVariantMap>(r->arguments().at(0));
    }

private:
    const QDBusConnection &m_bus;
    const int m_timeoutMs;
};

QString CurrentTty()
{
    // The first of stdin, stdout and stderr that is a terminal wins, and "/dev/pts/3" becomes
    // "pts/3". When none is a terminal the result is empty, and no utmp session becomes current.
    for (int fd : {0, 1, 2}) {
        if (const char *name = ::ttyname(fd)) {
            QString tty = QString::fromLocal8Bit(name);
            if (tty.startsWith(QLatin1String("/dev/")))
                tty = tty.mid(5);
            return tty;
        }
    }
    return QString();
}

} // namespace

std::optional<TSessionView> TLogindSessions::Read()
{
    // Each call gets a connection name that no earlier call used. fetchAndAddRelaxed returns the
    // previous count, so the first name ends in "-0".
    static QAtomicInt connections;
    const QString name = QStringLiteral("orvane-logind-%1").arg(connections.fetchAndAddRelaxed(1));
    // This stays empty unless ListSessions succeeds, and an empty result makes TSystemSessions
    // fall back to utmp.
    std::optional<TSessionView> view;
    {
        // The address is looked up at every connection: the bus library reads its variable
        // only once per process.
        const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        const QDBusConnection bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                                                      : QDBusConnection::connectToBus(QString::fromUtf8(address), name);
        if (bus.isConnected()) {
            const TBusCalls calls(bus, m_timeoutMs);
            if (const std::optional<QDBusMessage> list = calls.Call(kLoginPath, kManager, QStringLiteral("ListSessions"))) {
                TSessionView v;
                QStringList paths;
                const QDBusArgument arg = list->arguments().at(0).value<QDBusArgument>();
                arg.beginArray();
                while (!arg.atEnd()) {
                    QString id, user, seat;
                    uint uid = 0;
                    QDBusObjectPath path;
                    arg.beginStructure();
                    arg >> id >> uid >> user >> seat >> path;
                    arg.endStructure();
                    TSessionRecord s;
                    s.Id = id;
                    s.UserName = user;
                    s.Seat = seat;
                    // One GetAll per session. When it fails, the session is still listed, with
                    // only its id, user and seat.
                    const QVariantMap p = calls.Properties(path.path(), QStringLiteral("org.freedesktop.login1.Session"));
                    if (!p.isEmpty()) {
                        s.State = p.value(QStringLiteral("State")).toString();
                        s.Class = p.value(QStringLiteral("Class")).toString();
                        s.Tty = p.value(QStringLiteral("TTY")).toString();
                        s.Service = p.value(QStringLiteral("Service")).toString();
                        s.RemoteHost = p.value(QStringLiteral("RemoteHost")).toString();
                        s.Leader = p.value(QStringLiteral("Leader")).toLongLong();
                        // The list's seat string can be empty; the Seat property's structure is
                        // then asked for the seat name.
                        if (s.Seat.isEmpty())
                            s.Seat = StructName(p.value(QStringLiteral("Seat")));
                    }
                    v.Sessions.append(s);
                    paths.append(path.path());
                }
                arg.endArray();

                // When this call fails, ActiveSeat0 stays empty, and CollectRds then reports 0.
                const std::optional<QDBusMessage> active =
                    calls.Call(kLoginPath + QStringLiteral("/seat/seat0"), kProperties, QStringLiteral("Get"),
                               {QStringLiteral("org.freedesktop.login1.Seat"), QStringLiteral("ActiveSession")});
                if (active)
                    v.ActiveSeat0 = StructName(active->arguments().at(0).value<QDBusVariant>().variant());

                // XDG_SESSION_ID is preferred. Otherwise logind is asked which session holds this
                // process, and its object path is mapped back to an id through paths, which has
                // the same index as Sessions because both are appended together.
                v.Current = qEnvironmentVariable("XDG_SESSION_ID");
                if (v.Current.isEmpty()) {
                    if (const std::optional<QDBusMessage> own = calls.Call(kLoginPath, kManager, QStringLiteral("GetSessionByPID"),
                                                                             {uint(::getpid())})) {
                        const qsizetype at = paths.indexOf(own->arguments().at(0).value<QDBusObjectPath>().path());
                        if (at >= 0)
                            v.Current = v.Sessions.at(at).Id;
                    }
                }
                v.SshConnection = qEnvironmentVariable("SSH_CONNECTION");
                view = v;
            }
        }
    }
    // The block above has already destroyed the bus and calls copies, so the named connection can
    // be closed here, on success and on failure alike.
    QDBusConnection::disconnectFromBus(name);
    return view;
}

std::optional<TSessionView> TUtmpSessions::Read()
{
    TSessionView v;
    QString error;
    // A read failure is logged under GetRds and yields no view at all.
    if (!ReadUtmpSessions(m_path, v.Sessions, &error)) {
        WriteLog(QStringLiteral("GetRds"), error, logDebug);
        return std::nullopt;
    }
    const QString tty = CurrentTty();
    // The loop does not stop at the first match: the last user-process record on this terminal
    // becomes current.
    for (const TSessionRecord &s : std::as_const(v.Sessions)) {
        if (!tty.isEmpty() && s.Tty == tty && s.UtmpType == UtmpUserProcess)
            v.Current = s.Id;
    }
    v.SshConnection = qEnvironmentVariable("SSH_CONNECTION");
    return v;
}

std::optional<TSessionView> TSystemSessions::Read()
{
    TLogindSessions logind;
    // The logind view wins whenever it exists, even when its session list is empty.
    if (std::optional<TSessionView> v = logind.Read())
        return v;
    TUtmpSessions utmp;
    return utmp.Read();
}

std::optional<quint32> SessionStateNumber(const TSessionRecord &s)
{
    // Utmp records carry a non-zero type: 0 for a user process, 6 for any other type. Logind
    // records are checked by class first, so an active greeter gives 1, not 0.
    if (s.UtmpType != 0)
        return s.UtmpType == UtmpUserProcess ? std::optional<quint32>(0) : std::optional<quint32>(6);
    if (s.Class == QLatin1String("greeter"))
        return 1;
    if (s.State == QLatin1String("active"))
        return 0;
    if (s.State == QLatin1String("online"))
        return 4;
    if (s.State == QLatin1String("closing"))
        return 8;
    return std::nullopt;
}

QString SessionStation(const TSessionRecord &s)
{
    // The first non-empty of tty, seat and service: an SSH session with TTY "pts/0" gives "pts/0",
    // and a graphical session on seat0 without a tty gives "seat0".
    if (!s.Tty.isEmpty())
        return s.Tty;
    if (!s.Seat.isEmpty())
        return s.Seat;
    return s.Service;
}

Variant SessionIdValue(const QString &id)
{
    bool ok = false;
    // "3" becomes the number 3, while "c1", or a value too large for uint, stays text.
    const uint n = id.toUInt(&ok);
    return ok ? Variant(quint32(n)) : Variant(id);
}

QString NormalAddressText(const QString &text)
{
    QHostAddress a;
    // Empty or unparsable text gives an empty result. IPv6 text is lower-cased, so "FE80::1"
    // becomes "fe80::1".
    if (text.isEmpty() || !a.setAddress(text))
        return QString();
    if (a.protocol() == QAbstractSocket::IPv6Protocol) {
        // An IPv4 address written in IPv6 form stays in that form.
        return a.toString().toLower();
    }
    return a.toString();
}

void CollectRds(TConfigItem &item, TSessionSource &source)
{
    WriteLog(QStringLiteral("GetRds"), QString(), logDebug);
    item.RawData.RawValues.clear();
    // The titles are written before the read, so a failed read still leaves all nine titles, with
    // no row.
    SetStringArray(item.RawData.Titles,
                   {QStringLiteral("session_count"), QStringLiteral("active_console_session_id"), QStringLiteral("session_id"),
                    QStringLiteral("initial_program"), QStringLiteral("application_name"), QStringLiteral("user_name"),
                    QStringLiteral("client_name"), QStringLiteral("client_address"), QStringLiteral("session_address_ipv4")});
    const std::optional<TSessionView> view = source.Read();
    if (!view)
        return;
    // Points into view->Sessions, which stays alive until the function returns; the last session
    // with the current id wins.
    const TSessionRecord *current = nullptr;
    for (const TSessionRecord &s : view->Sessions)
        if (!view->Current.isEmpty() && s.Id == view->Current)
            current = &s;

    TVarArray row;
    row << Variant(quint32(view->Sessions.size()))
        << (view->ActiveSeat0.isEmpty() ? Variant(quint32(0)) : SessionIdValue(view->ActiveSeat0));
    // Without a current session, 0 and six empty strings keep the row nine columns wide.
    if (!current) {
        row << Variant(quint32(0));
        for (int i = 0; i < 6; ++i)
            row << Variant(QString());
    } else {
        const QStringList ssh = view->SshConnection.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString client = NormalAddressText(current->RemoteHost);
        if (client.isEmpty() && ssh.size() == 4)
            client = NormalAddressText(ssh.at(0));
        QString server;
        if (ssh.size() == 4) {
            QHostAddress a;
            if (a.setAddress(ssh.at(2)) && a.protocol() == QAbstractSocket::IPv4Protocol)
                server = a.toString();
        }
        // client_name gets RemoteHost as stored, while client_address gets the normalized address,
        // or the SSH client address as fallback.
        row << SessionIdValue(current->Id) << Variant(ProcessCommandLine(current->Leader)) << Variant(current->Service)
            << Variant(current->UserName) << Variant(current->RemoteHost) << Variant(client) << Variant(server);
    }
    SetDataArray(item.RawData.RawValues, row, false);
}

void CollectRdsSessions(TConfigItem &item, TSessionSource &source)
{
    WriteLog(QStringLiteral("GetRdsSessions"), QString(), logDebug);
    const QString filter = OptionText(item, QStringLiteral("filter"));
    const QString filterState = OptionText(item, QStringLiteral("filter-state"));
    // Rows are added one per matching session below, so earlier rows are cleared first.
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles, {QStringLiteral("station_name"), QStringLiteral("session_id"), QStringLiteral("state")});
    const std::optional<TSessionView> view = source.Read();
    if (!view)
        return;
    for (const TSessionRecord &s : view->Sessions) {
        const std::optional<quint32> state = SessionStateNumber(s);
        const QString station = SessionStation(s);
        // A session is kept only when MatchFilter returns 1 for both its station and its state. A
        // session without a state number is matched as empty text.
        if (MatchFilter(station, filter) != 1 || MatchFilter(state ? QString::number(*state) : QString(), filterState) != 1)
            continue;
        // A session without a state number gets an empty state column.
        SetDataArray(item.RawData.RawValues, {Variant(station), SessionIdValue(s.Id), state ? Variant(*state) : Variant()}, true);
    }
}

void GetRds(PConfigItem pItem)
{
    // A null item is ignored.
    if (!pItem)
        return;
    TSystemSessions source;
    CollectRds(*pItem, source);
}

void GetRdsSessions(PConfigItem pItem)
{
    if (!pItem)
        return;
    TSystemSessions source;
    CollectRdsSessions(*pItem, source);
}
