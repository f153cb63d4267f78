#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

qint64 MeminfoKb(const QString &key)
{
    for (const QString &line : QString::fromLatin1(ReadFileBytes(QStringLiteral("/proc/meminfo"))).split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char(':')))
            return line.section(QLatin1Char(':'), 1).trimmed().section(QLatin1Char(' '), 0, 0).toLongLong();
    }
    return -1;
}

int ProcessCount()
{
    return int(QDir(QStringLiteral("/proc")).entryList(QDir::Dirs).filter(QRegularExpression(QStringLiteral("^\\d+$"))).size());
}

// The program shows values of the machine it runs on: each row is checked against what the
// system itself says.
class SystemItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteFileBytes(dir.filePath(QStringLiteral("t.ini")),
                       "[items]\n"
                       "HOST=text:Host,display:%dns_host%\n"
                       "USER=text:User,display:%user%\n"
                       "CPUCOUNT=text:Cpus,display:%processor_count%\n"
                       "PHYSICALRAM=text:Ram,display:%total%\n"
                       "CPU=text:Cpu,interval:1,display:%1[1.0f]\n"
                       "OSBUILD=text:Os,display:%2.%3.%4\n"
                       "DATETIME=text:Now,display:%year%-%month%-%day%\n"
                       "UPTIME=text:Up,display:%total_seconds%\n"
                       "PROCESSCOUNT=text:Procs,display:%total_processes%\n"
                       "LOGICALDRIVES=text:Drive,display:%1 %5[1.0f]\n"
                       "NETPACKETS=text:Packets,display:%in%\n");
    }
    QTemporaryDir dir;
};

TEST_F(SystemItemsTest, RowsMatchTheMachine)
{
    TProgramRun run(dir.path(), {QStringLiteral("-ini=t.ini")});
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return !BlockValue(b, QStringLiteral("Packets")).isNull() &&
                                                                   !BlockValue(b, QStringLiteral("Drive")).isNull(); },
                                 10000))
        << run.LastBlock().join('\n').toStdString();
    // The load is measured from the program's start: the CPU item has a figure once a window
    // worth measuring (a quarter of a second) has passed, and the no-result text before.
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) {
        bool number = false;
        BlockValue(b, QStringLiteral("Cpu")).toInt(&number);
        return number;
    }, 5000)) << run.LastBlock().join('\n').toStdString();
    const QStringList block = run.LastBlock();
    auto v = [&](const char *label) { return BlockValue(block, QString::fromLatin1(label)); };

    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(v("Host"), QString::fromLocal8Bit(host));
    EXPECT_EQ(v("User"), CommandOutput(QStringLiteral("id"), {QStringLiteral("-un")}).trimmed());
    EXPECT_EQ(v("Cpus").toInt(), int(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_NEAR(v("Ram").toDouble(), double(MeminfoKb(QStringLiteral("MemTotal"))) * 1024, 1024);
    bool ok = false;
    const int cpu = v("Cpu").toInt(&ok);
    EXPECT_TRUE(ok) << v("Cpu").toStdString();
    EXPECT_GE(cpu, 0);
    EXPECT_LE(cpu, 100);
    struct utsname u;
    uname(&u);
    const QStringList rel = QString::fromLatin1(u.release).split(QRegularExpression(QStringLiteral("[.-]")));
    EXPECT_TRUE(v("Os").startsWith(rel.value(0) + QLatin1Char('.') + rel.value(1) + QLatin1Char('.'))) << v("Os").toStdString();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(v("Now"), QStringLiteral("%1-%2-%3").arg(today.year()).arg(today.month()).arg(today.day()));
    const double uptime = QString::fromLatin1(ReadFileBytes(QStringLiteral("/proc/uptime"))).section(QLatin1Char(' '), 0, 0).toDouble();
    EXPECT_NEAR(v("Up").toDouble(), uptime, 5);
    // Other programs on the machine start and end processes meanwhile (a benchmark may start a
    // thousand): some refresh must agree with a count taken as soon as it has been read.
    EXPECT_TRUE(run.WaitForBlock([](const QStringList &b) {
        return std::abs(BlockValue(b, QStringLiteral("Procs")).toDouble() - ProcessCount()) <= 25;
    }, 10000)) << run.LastBlock().join('\n').toStdString() << "\n/proc now: " << ProcessCount();
    struct statvfs sv;
    ASSERT_EQ(statvfs("/", &sv), 0);
    EXPECT_EQ(v("Drive").section(QLatin1Char(' '), 0, 0), QStringLiteral("/"));
    EXPECT_NEAR(v("Drive").section(QLatin1Char(' '), 1).toDouble(), double(sv.f_blocks) * sv.f_frsize, 1e6);
    EXPECT_GT(v("Packets").toLongLong(), 0);
    EXPECT_EQ(run.Stop(), 0);
}

TEST_F(SystemItemsTest, BuiltInConfigurationShowsRealCpuAndMemoryRows)
{
    // A copy of the program in a fresh folder: with no configuration there, it writes and
    // shows the built-in one.
    QTemporaryDir home;
    const QString exe = home.filePath(QStringLiteral("orvane"));
    ASSERT_TRUE(QFile::copy(TProgramRun::Binary(), exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    qputenv("ORVANE_BINARY", exe.toLocal8Bit());
    TProgramRun run(home.path(), {});
    qunsetenv("ORVANE_BINARY");
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) {
        return BlockValue(b, QStringLiteral("Cpu")).startsWith(QStringLiteral("Tot: ")) &&
               BlockValue(b, QStringLiteral("Physical Ram")).contains(QStringLiteral("iB / "));
    }, 12000)) << run.LastBlock().join('\n').toStdString();
    EXPECT_EQ(run.Stop(), 0);
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("orvane.ini"))));
}

} // namespace
