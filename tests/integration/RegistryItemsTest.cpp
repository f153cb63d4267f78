#include "support/ChildProcess.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

namespace {

// Sets an environment variable for one scope and restores it afterwards.
class TEnvGuard
{
public:
    TEnvGuard(const char *name, const QByteArray &value) : m_name(name)
    {
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~TEnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had = false;
    QByteArray m_old;
};

// A session bus of its own (dbus-run-session) whose settings service keeps the settings of a
// test folder: XDG_CONFIG_HOME is the program's (TProgramRun: <folder>/xdg) and
// XDG_RUNTIME_DIR a folder of the test, so the user's own settings are never touched. The
// bus lives until the object ends.
class TSettingsBus
{
public:
    static bool Available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("dconf")).isEmpty();
    }

    explicit TSettingsBus(const QString &folder)
        : m_configHome(folder + QStringLiteral("/xdg")), m_runtime(folder + QStringLiteral("/run")),
          m_keep(folder + QStringLiteral("/bus.keep"))
    {
        QDir().mkpath(m_configHome);
        QDir().mkpath(m_runtime);
        QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        WriteFileBytes(m_keep, "");
        // The bus (and the settings service it starts) ends when this script does: when the
        // keep file goes.
        if (!m_session.Start(QStringLiteral("env"),
                             {QStringLiteral("XDG_CONFIG_HOME=") + m_configHome, QStringLiteral("XDG_RUNTIME_DIR=") + m_runtime,
                              QStringLiteral("DCONF_PROFILE="), QStringLiteral("dbus-run-session"), QStringLiteral("--"),
                              QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("echo \"$DBUS_SESSION_BUS_ADDRESS\"; while [ -e \"$0\" ]; do sleep 0.1; done"), m_keep}))
            return;
        m_address = m_session.ReadOutput(10000, [](const QByteArray &out) { return out.contains('\n'); }).trimmed();
        if (m_address.isEmpty())
            return;
        m_bus.emplace_back(std::make_unique<TEnvGuard>("DBUS_SESSION_BUS_ADDRESS", m_address));
        m_bus.emplace_back(std::make_unique<TEnvGuard>("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime)));
        m_bus.emplace_back(std::make_unique<TEnvGuard>("XDG_CONFIG_HOME", QFile::encodeName(m_configHome)));
        m_bus.emplace_back(std::make_unique<TEnvGuard>("DCONF_PROFILE", QByteArray()));
    }
    ~TSettingsBus()
    {
        m_bus.clear();
        QFile::remove(m_keep);
        if (!m_session.WaitForFinished(10000))
            m_session.Kill();
    }

    bool Started() const { return !m_address.isEmpty(); }

    // Ends the bus and the settings service; false when they are still there after 10 s.
    bool End()
    {
        QFile::remove(m_keep);
        return m_session.WaitForFinished(10000);
    }

    // "dconf write": through the bus and the settings service.
    bool Write(const char *key, const char *value)
    {
        TChildProcess dconf;
        return dconf.Start(QStringLiteral("dconf"), {QStringLiteral("write"), QString::fromUtf8(key), QString::fromUtf8(value)}) &&
               dconf.WaitForFinished(20000) && dconf.Status() == 0;
    }

private:
    QString m_configHome;
    QString m_runtime;
    QString m_keep;
    TChildProcess m_session;
    QByteArray m_address;
    std::vector<std::unique_ptr<TEnvGuard>> m_bus;
};

// Whether the date-time text `later` ("<date> HH:mm:ss") is after `earlier`: a later time of
// the same day, or another day.
bool Newer(const QString &later, const QString &earlier)
{
    const qsizetype a = later.lastIndexOf(QLatin1Char(' '));
    const qsizetype b = earlier.lastIndexOf(QLatin1Char(' '));
    if (a < 0 || b < 0)
        return false;
    if (later.left(a) != earlier.left(b))
        return true;
    return QTime::fromString(later.mid(a + 1), QStringLiteral("HH:mm:ss")) > QTime::fromString(earlier.mid(b + 1), QStringLiteral("HH:mm:ss"));
}

int Threads(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

class RegistryItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TSettingsBus::Available())
            GTEST_SKIP() << "dbus-run-session or dconf is missing (scripts/setup installs dbus and dconf-cli)";
        bus = std::make_unique<TSettingsBus>(dir.path());
        ASSERT_TRUE(bus->Started()) << "no session bus from dbus-run-session";
    }
    void WriteConfig(const QByteArray &text) { WriteFileBytes(dir.filePath(QStringLiteral("t.ini")), text); }
    QStringList Args() const { return {QStringLiteral("-ini=t.ini"), QStringLiteral("-debug=log.txt")}; }
    QString Log() const { return FromUtf16Le(ReadFileBytes(dir.filePath(QStringLiteral("log.txt")))); }

    QTemporaryDir dir;
    std::unique_ptr<TSettingsBus> bus;
};

TEST_F(RegistryItemsTest, RegShowsAWrittenValue)
{
    ASSERT_TRUE(bus->Write("/org/gnome/desktop/interface/gtk-theme", "'Orvane-Test'"));
    ASSERT_TRUE(bus->Write("/org/gnome/desktop/interface/cursor-size", "32"));
    WriteConfig("[items]\n"
                "REG=text:Theme,value:hkcu\\org\\gnome\\desktop\\interface\\GTK-Theme\n"
                "REG=text:Cursor,value:hklm\\org\\gnome\\desktop\\interface\\cursor-size\n"
                "REGEXIST=text:Exists,value:hkey_current_user\\org\\gnome\\desktop\n");
    TProgramRun run(dir.path(), Args());
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return BlockValue(b, QStringLiteral("Theme")) == QLatin1String("Orvane-Test"); }, 10000))
        << run.LastBlock().join('\n').toStdString();
    EXPECT_EQ(run.Value(QStringLiteral("Cursor")), QStringLiteral("32"));
    EXPECT_EQ(run.Value(QStringLiteral("Exists")), QStringLiteral("True"));
    EXPECT_EQ(run.Stop(), 0);
}

TEST_F(RegistryItemsTest, WatchShowsEachChangeOfItsKeyAndNoOther)
{
    ASSERT_TRUE(bus->Write("/org/gnome/desktop/interface/gtk-theme", "'First'"));
    ASSERT_TRUE(bus->Write("/org/gnome/desktop/interface/font-name", "'Sans 10'"));
    WriteConfig("[items]\n"
                "REGISTRY=text:Theme,key:hkey_current_user\\org\\gnome\\desktop\\interface\\gtk-theme,interval:1,display:%1 @ %2\n"
                "REGISTRY=text:Font,key:hkey_current_user\\org\\gnome\\desktop\\interface\\font-name,interval:1,display:%1 @ %2\n");
    TProgramRun run(dir.path(), Args());
    auto shows = [](const char *label, const char *value) {
        return [=](const QStringList &b) { return BlockValue(b, QString::fromLatin1(label)).startsWith(QString::fromLatin1(value) + QStringLiteral(" @ ")); };
    };
    ASSERT_TRUE(run.WaitForBlock(shows("Theme", "First"), 10000)) << run.LastBlock().join('\n').toStdString();
    const QString first = run.Value(QStringLiteral("Theme"));
    // The times shown have whole seconds: let one pass so that a new one is told apart.
    QThread::msleep(1100);

    // A change of the key beside it: the theme's watch hears of it, re-reads and keeps its time.
    ASSERT_TRUE(bus->Write("/org/gnome/desktop/interface/font-name", "'Sans 12'"));
    ASSERT_TRUE(run.WaitForBlock(shows("Font", "Sans 12"), 10000)) << run.LastBlock().join('\n').toStdString();
    EXPECT_EQ(run.Value(QStringLiteral("Theme")), first);

    ASSERT_TRUE(bus->Write("/org/gnome/desktop/interface/gtk-theme", "'Second'"));
    // Refreshes are searched from the first: the count of those looked at, less the ones shown
    // before the write, is how many it took.
    const qsizetype before = run.BlockCount();
    qsizetype looked = 0;
    ASSERT_TRUE(run.WaitForBlock([&](const QStringList &b) {
        ++looked;
        return shows("Theme", "Second")(b);
    }, 10000)) << run.LastBlock().join('\n').toStdString();
    const QString second = run.Value(QStringLiteral("Theme"));
    EXPECT_TRUE(Newer(second.section(QStringLiteral(" @ "), 1), first.section(QStringLiteral(" @ "), 1)))
        << first.toStdString() << " then " << second.toStdString();
    RecordProperty("refreshes_until_shown", int(looked - before));
    EXPECT_EQ(run.Stop(), 0);
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("[TRegWatchItem.OnNotify] Theme Second "))) << log.right(2000).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("[TRegWatchItem.OnNotify] Theme ")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Changes come from the session bus")));
}

TEST_F(RegistryItemsTest, ProgramOutlivesTheSessionBus)
{
    ASSERT_TRUE(bus->Write("/org/gnome/desktop/interface/gtk-theme", "'Bus'"));
    WriteConfig("[items]\n"
                "REGISTRY=text:Theme,key:hkey_current_user\\org\\gnome\\desktop\\interface\\gtk-theme,interval:1\n"
                "SET=key:x,value:alive,text:Alive,hidden:0\n");
    TProgramRun run(dir.path(), Args());
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return BlockValue(b, QStringLiteral("Theme")) == QLatin1String("Bus"); }, 10000))
        << run.LastBlock().join('\n').toStdString();
    ASSERT_TRUE(bus->End());
    // Refreshes go on once the bus is gone, and what was read stays shown.
    // (Refreshes are searched from the first: the third one after those already read.)
    const qsizetype wanted = run.BlockCount() + 3;
    qsizetype looked = 0;
    ASSERT_TRUE(run.WaitForBlock([&](const QStringList &) { return ++looked >= wanted; }, 10000))
        << "the program ended with the bus: " << run.Stop();
    EXPECT_EQ(run.Value(QStringLiteral("Theme")), QStringLiteral("Bus"));
    EXPECT_EQ(run.Stop(), 0);
}

TEST_F(RegistryItemsTest, ReloadsWithWatchesRunningNeitherHangNorLeaveThreads)
{
    ASSERT_TRUE(bus->Write("/org/gnome/desktop/interface/gtk-theme", "'T0'"));
    auto config = [](int n) {
        return QByteArray("[options]\ninimonitortime=-1\n[items]\n"
                          "SET=key:n,value:") +
               QByteArray::number(n) +
               ",text:N,hidden:0\n"
               "REGISTRY=text:Theme,key:hkey_current_user\\org\\gnome\\desktop\\interface\\gtk-theme,interval:1\n"
               "REGISTRY=text:Tree,key:hkey_current_user\\org,tree:1\n";
    };
    WriteConfig(config(0));
    TProgramRun run(dir.path(), Args());
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return BlockValue(b, QStringLiteral("Theme")) == QLatin1String("T0"); }, 10000))
        << run.LastBlock().join('\n').toStdString();
    int settled = 0;
    for (int n = 1; n <= 6; ++n) {
        // A change on its way while the configuration is loaded again.
        ASSERT_TRUE(bus->Write("/org/gnome/desktop/interface/gtk-theme", QByteArray("'T" + QByteArray::number(n) + "'").constData()));
        QThread::msleep(1000); // the file time has whole seconds on some file systems
        WriteConfig(config(n));
        ASSERT_TRUE(run.WaitForBlock([n](const QStringList &b) {
            return BlockValue(b, QStringLiteral("N")) == QString::number(n) &&
                   BlockValue(b, QStringLiteral("Theme")) == QStringLiteral("T%1").arg(n);
        }, 10000)) << "reload " << n << ":\n" << run.LastBlock().join('\n').toStdString();
        if (n == 1)
            settled = Threads(run.Pid());
    }
    // A stopped collector or monitor may still be finishing: the count comes back.
    QElapsedTimer t;
    t.start();
    while (Threads(run.Pid()) > settled && t.elapsed() < 10000)
        QThread::msleep(100);
    EXPECT_LE(Threads(run.Pid()), settled);
    EXPECT_EQ(run.Stop(), 0);
    EXPECT_GE(Log().count(QStringLiteral("Enable watches")), 7);
}

} // namespace
