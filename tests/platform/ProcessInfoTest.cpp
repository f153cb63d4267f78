#include "platform/ProcessInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(GetProcessName, FallsBackFromExeToArgvToComm)
{
    const QString root = FixturePath(QStringLiteral("platform/processname"));
    struct Case
    {
        qint64 pid;
        const char *name;
    };
    const Case cases[] = {
        {100, "firefox"},     // the executable link, without " (deleted)"
        {200, "sshd"},        // no link readable: first argument
        {300, "kworker/0:1"}, // kernel thread: empty command line, short name
        {400, "sshd"},        // a title in place of the first argument is no name
        {500, "very-long-program-name"}, // the first argument lends the full length of the short name
    };
    for (const Case &c : cases) {
        const TProcessName n = GetProcessName(c.pid, root);
        EXPECT_EQ(n.Name, QString::fromLatin1(c.name)) << c.pid;
        EXPECT_TRUE(n.Error.isEmpty());
    }
    const TProcessName missing = GetProcessName(999, root);
    EXPECT_TRUE(missing.Name.isEmpty());
    EXPECT_FALSE(missing.Error.isEmpty());
}

TEST(GetProcessName, LiveProcess)
{
    EXPECT_EQ(GetProcessName(::getpid()).Name, QStringLiteral("test_platform"));
}

TEST(EnableProcessPrivilege, RootMayReadOtherProcesses)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    EXPECT_TRUE(EnableProcessPrivilege(true, QStringLiteral("seDebugPrivilege")));
}

} // namespace
