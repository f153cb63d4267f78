#include "ProviderTestHelpers.h"
#include "providers/Sessions.h"
#include "support/MockSystemBus.h"

#include <gtest/gtest.h>

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QTemporaryDir>

#include <utmpx.h>

#include <cstring>

namespace {

// Sessions recorded for a test.
class TRecordedSessions : public TSessionSource
{
public:
    std::optional<TSessionView> View;
    std::optional<TSessionView> Read() override { return View; }
};

TSessionRecord Logind(const char *id, const char *state, const char *cls, const char *tty, const char *seat,
                      const char *service, const char *remote = "", const char *user = "ann", qint64 leader = 0)
{
    TSessionRecord s;
    s.Id = QString::fromLatin1(id);
    s.State = QString::fromLatin1(state);
    s.Class = QString::fromLatin1(cls);
    s.Tty = QString::fromLatin1(tty);
    s.Seat = QString::fromLatin1(seat);
    s.Service = QString::fromLatin1(service);
    s.RemoteHost = QString::fromLatin1(remote);
    s.UserName = QString::fromLatin1(user);
    s.Leader = leader;
    return s;
}

QStringList Row(const TConfigItem &item)
{
    QStringList out;
    if (!item.RawData.RawValues.isEmpty())
        for (const Variant &v : item.RawData.RawValues.first())
            out << v.toString();
    return out;
}

} // namespace

TEST(Sessions, StatesAndStations)
{
    TRecordedSessions source;
    TSessionView v;
    v.Sessions = {Logind("1", "active", "user", "", "seat0", "gdm-password"),
                  Logind("c2", "online", "user", "pts/3", "", "sshd"),
                  Logind("3", "closing", "user", "tty2", "seat0", "login"),
                  Logind("c4", "active", "greeter", "", "seat0", "gdm-launch-environment"),
                  Logind("5", "active", "background", "", "", "systemd-user"),
                  Logind("6", "opening", "user", "", "", "cron")};
    source.View = v;
    struct Case
    {
        const char *filter;
        const char *filterState;
        QStringList stations;
        QStringList ids;
        QStringList states;
    };
    const Case cases[] = {
        {"", "", {"seat0", "pts/3", "tty2", "seat0", "systemd-user", "cron"}, {"1", "c2", "3", "c4", "5", "6"}, {"0", "4", "8", "1", "0", ""}},
        {"", "+0", {"seat0", "systemd-user"}, {"1", "5"}, {"0", "0"}},
        {"-seat", "", {"pts/3", "tty2", "systemd-user", "cron"}, {"c2", "3", "5", "6"}, {"4", "8", "0", ""}},
    };
    for (const Case &c : cases) {
        TConfigItem item = MakeItem(QStringLiteral("RDSSESSIONS"), {{"filter", Variant(c.filter)}, {"filter-state", Variant(c.filterState)}});
        CollectRdsSessions(item, source);
        EXPECT_EQ(Column(item, 0), c.stations) << c.filter << c.filterState;
        EXPECT_EQ(Column(item, 1), c.ids);
        EXPECT_EQ(Column(item, 2), c.states);
    }
    TConfigItem numeric = MakeItem(QStringLiteral("RDSSESSIONS"));
    CollectRdsSessions(numeric, source);
    EXPECT_TRUE(numeric.RawData.RawValues[0][1].isInteger());
    EXPECT_TRUE(numeric.RawData.RawValues[1][1].isString());

    TRecordedSessions none;
    TConfigItem empty = MakeItem(QStringLiteral("RDSSESSIONS"));
    CollectRdsSessions(empty, none);
    EXPECT_TRUE(empty.RawData.RawValues.isEmpty());
}

TEST(Sessions, CurrentSessionRow)
{
    struct Case
    {
        const char *remoteHost;
        const char *ssh;
        const char *clientAddress;
        const char *serverAddress;
    };
    const Case cases[] = {
        {"203.0.113.7", "203.0.113.7 50000 192.0.2.10 22", "203.0.113.7", "192.0.2.10"},
        // Compressed, not the form with empty groups.
        {"2001:0db8:0000:0000:0000:0000:0000:0001", "", "2001:db8::1", ""},
        {"laptop.example", "2001:db8:0:0::2 50000 2001:db8::10 22", "2001:db8::2", ""},
        {"", "", "", ""},
        {"laptop.example", "garbage", "", ""},
    };
    for (const Case &c : cases) {
        TRecordedSessions source;
        TSessionView v;
        v.Sessions = {Logind("2", "active", "user", "", "seat0", "gdm-password"),
                      Logind("7", "active", "user", "pts/0", "", "sshd", c.remoteHost, "bob", ::getpid())};
        v.ActiveSeat0 = QStringLiteral("2");
        v.Current = QStringLiteral("7");
        v.SshConnection = QString::fromLatin1(c.ssh);
        source.View = v;
        TConfigItem item = MakeItem(QStringLiteral("RDS"));
        CollectRds(item, source);
        const QStringList row = Row(item);
        ASSERT_EQ(row.size(), 9);
        EXPECT_EQ(row.mid(0, 3), (QStringList{"2", "2", "7"}));
        EXPECT_EQ(row.at(3), ProcessCommandLine(::getpid()));
        EXPECT_FALSE(row.at(3).isEmpty());
        EXPECT_EQ(row.mid(4, 3), (QStringList{"sshd", "bob", QString::fromLatin1(c.remoteHost)}));
        EXPECT_EQ(row.at(7), QLatin1String(c.clientAddress)) << c.remoteHost << " / " << c.ssh;
        EXPECT_EQ(row.at(8), QLatin1String(c.serverAddress)) << c.ssh;
    }
    // No session of our own and no active one: numbers 0, texts empty.
    TRecordedSessions source;
    TSessionView v;
    v.Sessions = {Logind("c1", "online", "user", "pts/1", "", "sshd")};
    source.View = v;
    TConfigItem item = MakeItem(QStringLiteral("RDS"));
    CollectRds(item, source);
    EXPECT_EQ(Row(item), (QStringList{"1", "0", "0", "", "", "", "", "", ""}));
    // No source at all: no values.
    TRecordedSessions none;
    CollectRds(item, none);
    EXPECT_TRUE(item.RawData.RawValues.isEmpty());
}

TEST(Sessions, UtmpFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/utmp");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const auto add = [&f](short type, pid_t pid, const char *line, const char *user, const char *host) {
        struct utmpx u;
        std::memset(&u, 0, sizeof u);
        u.ut_type = type;
        u.ut_pid = pid;
        std::strncpy(u.ut_line, line, sizeof u.ut_line);
        std::strncpy(u.ut_user, user, sizeof u.ut_user);
        std::strncpy(u.ut_host, host, sizeof u.ut_host);
        f.write(reinterpret_cast<const char *>(&u), sizeof u);
    };
    add(BOOT_TIME, 0, "~", "reboot", "6.1.0");
    add(LOGIN_PROCESS, 610, "tty1", "LOGIN", "");
    add(USER_PROCESS, 900, "pts/0", "ann", "192.0.2.5");
    add(DEAD_PROCESS, 901, "pts/1", "", "");
    add(USER_PROCESS, 950, "tty2", "bob", "");
    f.close();

    TUtmpSessions source(path);
    TConfigItem item = MakeItem(QStringLiteral("RDSSESSIONS"));
    CollectRdsSessions(item, source);
    EXPECT_EQ(Column(item, 0), (QStringList{"tty1", "pts/0", "tty2"}));
    EXPECT_EQ(Column(item, 1), (QStringList{"610", "900", "950"}));
    EXPECT_EQ(Column(item, 2), (QStringList{"6", "0", "0"}));

    TConfigItem rds = MakeItem(QStringLiteral("RDS"));
    CollectRds(rds, source);
    EXPECT_EQ(Row(rds).mid(0, 2), (QStringList{"3", "0"}));

    TUtmpSessions missing(dir.path() + QStringLiteral("/none"));
    CollectRdsSessions(item, missing);
    EXPECT_TRUE(item.RawData.RawValues.isEmpty());
}

// Source: logind over the bus, played by python3-dbusmock's logind template.
TEST(Sessions, LogindOnTheBus)
{
    if (!TMockSystemBus::Available())
        GTEST_SKIP() << "dbus-daemon is missing";
    TMockSystemBus bus;
    ASSERT_TRUE(bus.Start(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1")))
        << "no logind on the test bus (python3-dbusmock installed? scripts/setup)";
    const QString login = QStringLiteral("org.freedesktop.login1");
    const QString root = QStringLiteral("/org/freedesktop/login1");
    QString error;
    ASSERT_TRUE(bus.Call(login, root, QStringLiteral("AddSession"), {QStringLiteral("c1"), QStringLiteral("seat0"), 1000u, QStringLiteral("ann"), true}, &error))
        << error.toStdString();
    ASSERT_TRUE(bus.Call(login, root, QStringLiteral("AddSession"), {QStringLiteral("12"), QStringLiteral("seat1"), 1001u, QStringLiteral("bob"), false}, &error))
        << error.toStdString();
    QVariantMap remote;
    remote.insert(QStringLiteral("TTY"), QStringLiteral("pts/4"));
    remote.insert(QStringLiteral("Service"), QStringLiteral("sshd"));
    remote.insert(QStringLiteral("RemoteHost"), QStringLiteral("2001:db8:0:0:0:0:0:7"));
    remote.insert(QStringLiteral("Leader"), QVariant::fromValue(uint(::getpid())));
    ASSERT_TRUE(bus.Call(login, root + QStringLiteral("/session/12"), QStringLiteral("UpdateProperties"),
                         {QStringLiteral("org.freedesktop.login1.Session"), remote}, &error))
        << error.toStdString();

    TLogindSessions source;
    TConfigItem sessions = MakeItem(QStringLiteral("RDSSESSIONS"));
    CollectRdsSessions(sessions, source);
    QStringList rows;
    for (const TVarArray &r : sessions.RawData.RawValues)
        rows << r.value(0).toString() + QLatin1Char('/') + r.value(1).toString() + QLatin1Char('/') + r.value(2).toString();
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"pts/4/12/4", "seat0/c1/0"}));

    qputenv("XDG_SESSION_ID", "12");
    TConfigItem rds = MakeItem(QStringLiteral("RDS"));
    CollectRds(rds, source);
    qunsetenv("XDG_SESSION_ID");
    const QStringList row = Row(rds);
    ASSERT_EQ(row.size(), 9);
    EXPECT_EQ(row.mid(0, 3), (QStringList{"2", "c1", "12"}));
    EXPECT_EQ(row.at(3), ProcessCommandLine(::getpid()));
    EXPECT_EQ(row.mid(4, 4), (QStringList{"sshd", "bob", "2001:db8:0:0:0:0:0:7", "2001:db8::7"}));

    // A bus without logind: this source has nothing.
    TMockSystemBus empty;
    ASSERT_TRUE(empty.StartBus());
    TLogindSessions absent(500);
    EXPECT_FALSE(absent.Read().has_value());
}
