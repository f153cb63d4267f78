/*
 * Tests the service class against a fake service manager. TSystemBus starts a private dbus-daemon,
 * points DBUS_SYSTEM_BUS_ADDRESS at it and runs dbusmock with a units template. Each test then
 * runs WQL text over a TOneClassSet holding MakeServiceClass and reads the columns it needs with
 * Cells. kUnits gives both loaded units and unit files; the expected rows follow from the two
 * together. Every test is skipped when no dbus-daemon executable is found.
 */
#include "OneClassSet.h"
#include "providers/LinuxClassParts.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A private message bus that plays the system bus, with a service manager on it that serves
// the units given (tests/fixtures/dbus/systemd_units.py). DBUS_SYSTEM_BUS_ADDRESS points at
// the bus while the object lives.
class TSystemBus
{
public:
    // Remembers whether the address was set, and its value, so the destructor can restore it.
    TSystemBus()
    {
        m_hadAddress = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
        m_oldAddress = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    ~TSystemBus()
    {
        // Both child processes are killed before the environment variable is restored or unset.
        m_manager.Kill();
        m_daemon.Kill();
        if (m_hadAddress)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_oldAddress);
        else
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    static bool Available() { return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(); }

    // Starts the bus alone.
    bool StartBus()
    {
        const QString socket = m_dir.path() + QStringLiteral("/bus");
        // A session-style bus on its own socket in the temporary directory; --print-address=1
        // writes its address to standard output, which is read below.
        if (!m_daemon.Start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                            QStringLiteral("--address=unix:path=") + socket,
                                                            QStringLiteral("--print-address=1")}))
            return false;
        // Waits up to 10 s for the first full line of output, which holds the address.
        m_address = QString::fromUtf8(m_daemon.ReadOutput(10000, [](const QByteArray &out) { return out.contains('\n'); })).trimmed();
        if (m_address.isEmpty())
            return false;
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
        return true;
    }

    // Starts the bus and the manager with `parameters` (JSON), and waits until the manager
    // has its name on the bus.
    bool Start(const QByteArray &parameters)
    {
        if (!StartBus())
            return false;
        // Runs dbusmock on the system bus, which is now the address set above, with the units
        // template. It logs the calls it answers to callLog and takes the JSON as its parameters.
        if (!m_manager.Start(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                              QStringLiteral("--template"), FixturePath(QStringLiteral("dbus/systemd_units.py")),
                              QStringLiteral("-l"), callLog(), QStringLiteral("-p"), QString::fromUtf8(parameters)},
                             TChildProcess::TOutput::Capture))
            return false;
        // The connection name is unique to this object, so that exact connection can be dropped
        // after the check.
        const QString name = QStringLiteral("test-bus-%1").arg(quintptr(this));
        bool up = false;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
            QElapsedTimer t;
            t.start();
            // Checks every 50 ms for up to 20 s until the manager's name is registered, and stops
            // at once if the connection is lost.
            while (bus.isConnected() && !(up = bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.systemd1"))) && t.elapsed() < 20000)
                QThread::msleep(50);
        }
        // The scope closes first, so the local connection object is gone before the named
        // connection is removed.
        QDBusConnection::disconnectFromBus(name);
        return up;
    }

    // The calls the manager answered, one a line ("ListUnits", "Get <path> ...").
    QString callLog() const { return m_dir.path() + QStringLiteral("/calls.log"); }
    QString calls() const { return QString::fromUtf8(ReadFileBytes(callLog())); }

private:
    QTemporaryDir m_dir;
    TChildProcess m_daemon;
    TChildProcess m_manager;
    QString m_address;
    bool m_hadAddress = false;
    QByteArray m_oldAddress;
};

// Finds the column by exact name, with the last match winning. A missing column gives one marker
// entry, and a null cell shows as "<null>".
QStringList Cells(const WqlResult &r, const QString &name)
{
    int col = -1;
    for (int i = 0; i < r.columns.size(); ++i) {
        if (r.columns.at(i).name == name)
            col = i;
    }
    if (col < 0)
        return {QStringLiteral("<no column %1>").arg(name)};
    QStringList out;
    for (const TVarArray &row : r.rows)
        out << (row.at(col).isNull() ? QStringLiteral("<null>") : row.at(col).toString());
    return out;
}

// Each unit row gives a name, a description, three state fields and a main PID; each file row
// gives a path and its enablement state.
const QByteArray kUnits = R"({
  "units": [
    ["ssh.service", "OpenBSD Secure Shell server", "loaded", "active", "running", 1234],
    ["cron.service", "Regular background program processing daemon", "loaded", "active", "running", 77],
    ["getty@tty1.service", "Getty on tty1", "loaded", "active", "running", 500],
    ["broken.service", "A service that failed", "loaded", "failed", "failed", 0],
    ["slow.service", "A service on its way up", "loaded", "activating", "start", 0],
    ["gone.service", "gone.service", "not-found", "inactive", "dead", 0],
    ["home.mount", "/home", "loaded", "active", "mounted", 0],
    ["dbus.socket", "D-Bus System Message Bus Socket", "loaded", "active", "running", 0]
  ],
  "files": [
    ["/lib/systemd/system/ssh.service", "enabled"],
    ["/lib/systemd/system/cron.service", "enabled"],
    ["/lib/systemd/system/getty@.service", "enabled"],
    ["/lib/systemd/system/broken.service", "static"],
    ["/lib/systemd/system/slow.service", "disabled"],
    ["/lib/systemd/system/bluetooth.service", "disabled"],
    ["/etc/systemd/system/masked.service", "masked"],
    ["/lib/systemd/system/home.mount", "generated"]
  ]
})";

// Skips the test when dbus-daemon is not on the path; it comes first in each test, so nothing has
// been started yet.
#define REQUIRE_DBUS_DAEMON()                                                             \
    if (!TSystemBus::Available())                                                         \
    GTEST_SKIP() << "dbus-daemon is missing: the service class needs a message bus to test"

TEST(ServiceClass, ServiceUnitsOfTheManager)
{
    REQUIRE_DBUS_DAEMON();
    TSystemBus bus;
    ASSERT_TRUE(bus.Start(kUnits)) << "no service manager on the test bus (python3-dbusmock installed? scripts/setup)";
    const TOneClassSet classes(MakeServiceClass());
    const WqlResult r = RunWqlText(classes, QStringLiteral("select * from Win32_Service"));
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    const QString null = QStringLiteral("<null>");
    // Mounts, sockets and templates are no services; a unit with a file that is not loaded is.
    EXPECT_EQ(Cells(r, "Name"), (QStringList{"bluetooth", "broken", "cron", "getty@tty1", "gone", "masked", "slow", "ssh"}));
    EXPECT_EQ(Cells(r, "DisplayName"), (QStringList{null, "A service that failed", "Regular background program processing daemon",
                                                    "Getty on tty1", "gone.service", null, "A service on its way up",
                                                    "OpenBSD Secure Shell server"}));
    // slow is "activating", shown as "Start Pending" and "Starting"; broken (failed) and gone
    // (not-found) give "Error".
    EXPECT_EQ(Cells(r, "State"), (QStringList{"Stopped", "Stopped", "Running", "Running", "Stopped", "Stopped", "Start Pending", "Running"}));
    EXPECT_EQ(Cells(r, "Started"), (QStringList{"False", "False", "True", "True", "False", "False", "False", "True"}));
    EXPECT_EQ(Cells(r, "Status"), (QStringList{"OK", "Error", "OK", "OK", "Error", "OK", "Starting", "OK"}));
    // StartMode follows the file state: enabled gives Auto, static and disabled give Manual,
    // masked gives Disabled. getty@tty1 and gone have no file of their own, so theirs is null.
    EXPECT_EQ(Cells(r, "StartMode"), (QStringList{"Manual", "Manual", "Auto", null, null, "Disabled", "Manual", "Auto"}));
    // ProcessId is 0 where the unit list gives 0 or has no such unit.
    EXPECT_EQ(Cells(r, "ProcessId"), (QStringList{"0", "0", "77", "500", "0", "0", "0", "1234"}));
}

TEST(ServiceClass, ProcessIdsAreReadOnlyWhenAskedFor)
{
    REQUIRE_DBUS_DAEMON();
    TSystemBus bus;
    ASSERT_TRUE(bus.Start(kUnits)) << "no service manager on the test bus (python3-dbusmock installed? scripts/setup)";
    const TOneClassSet classes(MakeServiceClass());

    // A query that does not ask for ProcessId must leave no MainPID call in the manager's log.
    const WqlResult states = RunWqlText(classes, QStringLiteral("select Name, State from Win32_Service where StartMode = 'Auto'"));
    EXPECT_EQ(Cells(states, "Name"), (QStringList{"cron", "ssh"}));
    EXPECT_FALSE(bus.calls().contains(QStringLiteral("MainPID")));

    // 'SSH' matches ssh, so the comparison ignores case. Exactly one MainPID call is logged, for
    // the one row.
    const WqlResult pid = RunWqlText(classes, QStringLiteral("select ProcessId from Win32_Service where Name = 'SSH'"));
    EXPECT_EQ(Cells(pid, "ProcessId"), QStringList{"1234"});
    EXPECT_EQ(bus.calls().count(QStringLiteral("MainPID")), 1) << bus.calls().toStdString();
}

TEST(ServiceClass, NoManagerNoBusOrAHungManagerGiveNoObjects)
{
    REQUIRE_DBUS_DAEMON();
    const QString query = QStringLiteral("select Name from Win32_Service");
    {
        // A bus without the manager.
        TSystemBus bus;
        // Only the bus is started, so no manager name is on it.
        ASSERT_TRUE(bus.StartBus());
        const TOneClassSet classes(MakeServiceClass());
        const WqlResult r = RunWqlText(classes, query);
        EXPECT_TRUE(r.error.isEmpty());
        EXPECT_TRUE(r.rows.isEmpty());
    }
    {
        // No bus where the address points.
        TSystemBus bus;
        QTemporaryDir dir;
        // Points the address at a socket path in an empty temporary directory, where no bus
        // listens.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.path().toUtf8() + "/nothing");
        const TOneClassSet classes(MakeServiceClass());
        const WqlResult r = RunWqlText(classes, query);
        EXPECT_TRUE(r.error.isEmpty());
        EXPECT_TRUE(r.rows.isEmpty());
    }
    {
        // A manager that takes a minute to answer: the call gives up after its time-out.
        TSystemBus bus;
        // The manager is told to hang for 60 s. The class is made with 500 as its time-out
        // argument, so the query returns empty without waiting out the hang.
        ASSERT_TRUE(bus.Start(R"({"units": [["ssh.service", "ssh", "loaded", "active", "running", 1]], "hang": 60})"));
        const TOneClassSet classes(MakeServiceClass(500));
        const WqlResult r = RunWqlText(classes, query);
        // Like the two cases above, a failed lookup gives no rows and no error text.
        EXPECT_TRUE(r.error.isEmpty());
        EXPECT_TRUE(r.rows.isEmpty());
    }
}

} // namespace
