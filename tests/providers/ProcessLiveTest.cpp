// The process providers on the running machine, compared with ps.

#include "ProviderTestHelpers.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child process that ends with the object.
class TChild
{
public:
    explicit TChild(bool busy)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (busy) {
                volatile unsigned long n = 0;
                for (;;)
                    n = n + 1;
            }
            ::execl("/bin/sleep", "sleep", "60", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        QThread::msleep(100);
    }
    ~TChild()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

const TVarArray *RowOfPid(const TConfigItem &item, qint64 pid, int pidColumn)
{
    for (const TVarArray &row : item.RawData.RawValues)
        if (row.size() > pidColumn && row.at(pidColumn).toInt64() == pid)
            return &row;
    return nullptr;
}

TEST(ProcessLive, CountAgreesWithPs)
{
    // Other programs start and end while we count, so each reading is bracketed by ps before and
    // after it, and a few readings are allowed: a busy machine can spawn a burst in between.
    const auto psLines = [](const QString &flags) {
        return int(CommandOutput(QStringLiteral("ps"), {flags, QStringLiteral("--no-headers")})
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                       .size());
    };
    const auto within = [](qint64 value, int before, int after, int margin) {
        return value >= std::min(before, after) - margin && value <= std::max(before, after) + margin;
    };
    bool processesAgree = false, threadsAgree = false;
    qint64 processes = 0, threads = 0;
    int psBefore = 0, psAfter = 0, threadsBefore = 0, threadsAfter = 0;
    for (int attempt = 0; attempt < 5 && !(processesAgree && threadsAgree); ++attempt) {
        psBefore = psLines(QStringLiteral("-e"));
        threadsBefore = psLines(QStringLiteral("-eL"));
        TConfigItem item = MakeItem(QStringLiteral("PROCESSCOUNT"));
        item.Proc(&item);
        psAfter = psLines(QStringLiteral("-e"));
        threadsAfter = psLines(QStringLiteral("-eL"));
        ASSERT_EQ(item.RawData.RawValues.size(), 1);
        EXPECT_GT(item.RawData.RawValues.at(0).at(1).toInt64(), 0);
        processes = item.RawData.RawValues.at(0).at(0).toInt64();
        threads = item.RawData.RawValues.at(0).at(2).toInt64();
        // ps itself and the shell-less children it counts account for the small margin.
        processesAgree = within(processes, psBefore, psAfter, 5);
        threadsAgree = within(threads, threadsBefore, threadsAfter, 10);
    }
    EXPECT_TRUE(processesAgree) << processes << " processes, ps saw " << psBefore << " then " << psAfter;
    EXPECT_TRUE(threadsAgree) << threads << " threads, ps saw " << threadsBefore << " then " << threadsAfter;
}

TEST(ProcessLive, WorkingSetAgreesWithPs)
{
    TChild sleeper(false);
    TConfigItem item = MakeItem(QStringLiteral("TOPPROCESSMEM"),
                                {{"counter", "ws"}, {"maxrows", "100000"}, {"filter", "+sleep"}});
    item.Proc(&item);
    const TVarArray *row = RowOfPid(item, sleeper.pid(), 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->at(0).toString(), QStringLiteral("sleep"));
    const qint64 psRssKb = CommandOutput(QStringLiteral("ps"), {QStringLiteral("-o"), QStringLiteral("rss="), QStringLiteral("-p"),
                                                      QString::number(sleeper.pid())})
                               .trimmed().toLongLong();
    EXPECT_EQ(row->at(2).toInt64(), psRssKb * 1024);
}

TEST(ProcessLive, BusyProcessLeadsTheProcessorList)
{
    TChild busy(true);
    TChild sleeper(false);
    TConfigItem item = MakeItem(QStringLiteral("TOPPROCESSCPU"), {{"maxrows", "100000"}});
    item.Proc(&item);
    QThread::msleep(1000);
    item.Proc(&item);
    const TVarArray *busyRow = RowOfPid(item, busy.pid(), 1);
    const TVarArray *sleepRow = RowOfPid(item, sleeper.pid(), 1);
    ASSERT_NE(busyRow, nullptr);
    ASSERT_NE(sleepRow, nullptr);
    // One spinning thread on a machine of N processors: up to 100/N percent of the whole.
    const double oneCpu = 100.0 / double(sysconf(_SC_NPROCESSORS_ONLN));
    // Other programs compete for the processors; even so a spinning process gets a share.
    EXPECT_GT(busyRow->at(2).toDouble(), 1.0);
    EXPECT_LE(busyRow->at(2).toDouble(), oneCpu * 1.05);
    EXPECT_LT(sleepRow->at(2).toDouble(), 1.0);

    TConfigItem mem = MakeItem(QStringLiteral("PROCESSMEM"), {{"key", "test_providers"}});
    mem.Proc(&mem);
    QThread::msleep(1000);
    mem.Proc(&mem);
    ASSERT_EQ(mem.RawData.RawValues.size(), 1) << "the spinning fork carries the test binary's name";
    EXPECT_GE(mem.RawData.RawValues.at(0).at(3).toInt(), 1);
    EXPECT_GE(mem.RawData.RawValues.at(0).at(6).toInt(), 2) << "threads of this process and the fork";
}

} // namespace
