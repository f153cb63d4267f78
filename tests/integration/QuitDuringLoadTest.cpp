#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A peer on 127.0.0.1 that takes connections and reads requests but never answers.
class TSilentPeer
{
public:
    TSilentPeer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_fd, 4);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~TSilentPeer()
    {
        if (m_conn >= 0)
            ::close(m_conn);
        ::close(m_fd);
    }
    int port() const { return m_port; }
    // True once a whole request has arrived, within `ms` milliseconds.
    bool WaitForRequest(int ms)
    {
        QElapsedTimer t;
        t.start();
        QByteArray req;
        while (t.elapsed() < ms && !req.contains("\r\n\r\n")) {
            pollfd p{m_conn >= 0 ? m_conn : m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            if (m_conn < 0) {
                m_conn = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                continue;
            }
            char buf[4096];
            const ssize_t n = ::recv(m_conn, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            req.append(buf, n);
        }
        return req.contains("\r\n\r\n");
    }

private:
    int m_fd = -1;
    int m_conn = -1;
    int m_port = 0;
};

class QuitDuringLoad : public ::testing::Test
{
protected:
    void Start(const QByteArray &config)
    {
        WriteFileBytes(dir.filePath(QStringLiteral("t.ini")), config);
        proc.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
        proc.setProcessEnvironment(env);
        proc.start(TProgramRun::Binary(), {QStringLiteral("-console"), QStringLiteral("-ini=t.ini")});
        ASSERT_TRUE(proc.waitForStarted(5000));
    }
    void TearDown() override
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(3000);
        }
    }
    QTemporaryDir dir;
    QProcess proc;
};

// Load-time items that wait on the network: the load is still running when SIGTERM comes.
TEST_F(QuitDuringLoad, SigtermStopsTheLoadBeforeTheNextItem)
{
    TTestHttpServer server;
    TTestHttpServer::Reply slow;
    slow.body = "ok";
    slow.delayMs = 3000; // room for the test to send the signal while the first item waits
    server.route("/first", slow);
    server.route("/second", slow);
    Start("[items]\n"
          "HTTPGET=onload:1,timeout:20000,source:" + server.url(QStringLiteral("/first")).toUtf8() + "\n"
          "HTTPGET=onload:1,timeout:20000,source:" + server.url(QStringLiteral("/second")).toUtf8() + "\n");
    QElapsedTimer t;
    t.start();
    while (!server.lastRequest().contains("/first") && t.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_TRUE(server.lastRequest().contains("/first"));
    proc.terminate();
    EXPECT_TRUE(proc.waitForFinished(10000));
    // Had the load gone on, the second item would have asked before the process could end.
    EXPECT_FALSE(server.lastRequest().contains("/second")) << server.lastRequest().toStdString();
}

TEST_F(QuitDuringLoad, AProcessStuckInALoadEndsAfterTheGracePeriod)
{
    TSilentPeer peer;
    Start("[items]\nHTTPGET=onload:1,timeout:60000,source:http://127.0.0.1:" + QByteArray::number(peer.port()) + "/\n");
    ASSERT_TRUE(peer.WaitForRequest(10000));
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(10000)) << "still running after SIGTERM";
    // Ended the way SIGTERM ends a program without a handler, and said so.
    EXPECT_EQ(proc.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(proc.exitCode(), SIGTERM);
    EXPECT_TRUE(proc.readAllStandardError().contains("still busy after the quit signal"));
}

} // namespace
