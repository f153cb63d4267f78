#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

#include <sys/utsname.h>
#include <unistd.h>

namespace {

int ProcessCount()
{
    return int(QDir(QStringLiteral("/proc")).entryList(QDir::Dirs).filter(QRegularExpression(QStringLiteral("^\\d+$"))).size());
}

// PRETTY_NAME of os-release(5): /etc/os-release, else /usr/lib/os-release.
QString PrettyName()
{
    QByteArray text = ReadFileBytes(QStringLiteral("/etc/os-release"));
    if (text.isEmpty())
        text = ReadFileBytes(QStringLiteral("/usr/lib/os-release"));
    for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("PRETTY_NAME="))) {
            QString v = line.mid(12).trimmed();
            if (v.size() >= 2 && (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\''))))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return QString();
}

// Queries of the WMI item answer with what the system itself says.
TEST(WmiItems, QueriesMatchTheMachine)
{
    QTemporaryDir dir;
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")),
                   "[items]\n"
                   "WMI=text:Caption,query:Win32_OperatingSystem,display:%Caption%\n"
                   "WMI=text:Kernel,select:select Version from ,query:Win32_OperatingSystem,display:%1\n"
                   "WMI=text:Procs,interval:1,query:Win32_Process,select:select ProcessId from ,display:%rowcount%\n"
                   "WMI=text:Bad,query:Win32_NoSuchClass,display:%1\n");
    TProgramRun run(dir.path(), {QStringLiteral("-ini=t.ini")});
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) {
        return !BlockValue(b, QStringLiteral("Caption")).isEmpty() && !BlockValue(b, QStringLiteral("Procs")).isEmpty();
    }, 10000)) << run.LastBlock().join('\n').toStdString();
    const QStringList block = run.LastBlock();
    EXPECT_EQ(BlockValue(block, QStringLiteral("Caption")), PrettyName());
    struct utsname u;
    uname(&u);
    EXPECT_EQ(BlockValue(block, QStringLiteral("Kernel")), QString::fromLatin1(u.release));
    // Other programs start and end processes meanwhile: some refresh must agree with a count
    // taken as soon as it has been read.
    EXPECT_TRUE(run.WaitForBlock([](const QStringList &b) {
        return std::abs(BlockValue(b, QStringLiteral("Procs")).toDouble() - ProcessCount()) <= 25;
    }, 10000)) << run.LastBlock().join('\n').toStdString() << "\n/proc now: " << ProcessCount();
    // An unknown class gives no values: the row shows the no-result text.
    EXPECT_EQ(BlockValue(block, QStringLiteral("Bad")), QStringLiteral("<n/a>"));
    EXPECT_EQ(run.Stop(), 0);
}

} // namespace
