#include "core/Logging.h"
#include "core/UrlContent.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class UrlContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.route("/hello", {200, "Content-Type: text/plain; charset=utf-8\r\n", "h\xc3\xa9llo", 0});
        server.route("/moved", {302, "Location: /hello\r\n", "", 0});
        server.route("/loop", {302, "Location: /loop\r\n", "", 0});
        server.route("/tofile", {302, "Location: file:///etc/hostname\r\n", "", 0});
        server.route("/slow", {200, "", "late", 1500});
        server.route("/error", {500, "", "server error page", 0});
    }
    TTestHttpServer server;
};

TEST_F(UrlContentTest, Table)
{
    struct Case
    {
        QString url;
        bool ok;
        QString content;
    };
    const Case cases[] = {
        {server.url(QStringLiteral("/hello")), true, QStringLiteral("h\u00e9llo")},
        {server.url(QStringLiteral("/moved")), true, QStringLiteral("h\u00e9llo")},
        {server.url(QStringLiteral("/missing")), true, QString()}, // 404: success, no content
        {server.url(QStringLiteral("/error")), true, QString()},
        {server.url(QStringLiteral("/loop")), false, QString()},   // too many redirects
        {server.url(QStringLiteral("/tofile")), false, QString()}, // redirect to file:// refused
        {QStringLiteral("file:///etc/hostname"), false, QString()},
        {QStringLiteral("http://127.0.0.1:%1/").arg(UnusedLocalPort()), false, QString()},
        {QString(), false, QString()},
    };
    for (const Case &c : cases) {
        QString content = QStringLiteral("stale");
        EXPECT_EQ(GetUrlContent(c.url, content, 3000), c.ok) << c.url.toStdString();
        EXPECT_EQ(content, c.content) << c.url.toStdString();
    }
}

TEST_F(UrlContentTest, SendsTheUserAgentAndTimesOut)
{
    QString content;
    ASSERT_TRUE(GetUrlContent(server.url(QStringLiteral("/hello")), content, 3000));
    EXPECT_TRUE(server.lastRequest().contains("User-Agent: Mozilla/4.0\r\n"));
    EXPECT_TRUE(server.lastRequest().startsWith("GET /hello HTTP/1.1\r\n"));
    EXPECT_FALSE(GetUrlContent(server.url(QStringLiteral("/slow")), content, 400));
}

TEST(UrlContentTrickle, APeerSendingAByteAtATimeIsCutAtTheTimeOut)
{
    // A peer that promises 100000 bytes and sends one every 50 ms would take well over an hour;
    // each byte keeps the transfer from ever falling silent.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::atomic<bool> done{false};
    std::thread peer([&] {
        const int conn = ::accept(listener, nullptr, nullptr);
        if (conn < 0)
            return;
        const char head[] = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        if (::send(conn, head, sizeof head - 1, MSG_NOSIGNAL) > 0) {
            for (int i = 0; i < 400 && !done; ++i) {
                if (::send(conn, "x", 1, MSG_NOSIGNAL) != 1)
                    break;
                ::usleep(50000);
            }
        }
        ::close(conn);
    });
    QString content;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(GetUrlContent(QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(addr.sin_port)), content, 500, {}));
    EXPECT_LT(t.elapsed(), 10000) << "the request ends with its time-out, not with the peer";
    done = true;
    peer.join();
    ::close(listener);
}

TEST_F(UrlContentTest, FailuresAreLoggedWithoutCredentials)
{
    QTemporaryDir dir;
    ResetLoggingForTests();
    SetLogFileName(dir.filePath(QStringLiteral("log.txt")));
    SetLogLevels(QStringLiteral("warn"));
    WriteLogBanner();
    QString content;
    const QString url = QStringLiteral("http://admin:s3cret@127.0.0.1:%1/x").arg(UnusedLocalPort());
    EXPECT_FALSE(GetUrlContent(url, content, 2000));
    const QString log = FromUtf16Le(ReadFileBytes(dir.filePath(QStringLiteral("log.txt"))));
    EXPECT_TRUE(log.contains(QStringLiteral("[GetUrlContent] url=http://***@127.0.0.1:"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(", timeout=2000, error=")));
    EXPECT_FALSE(log.contains(QStringLiteral("s3cret")));
    ResetLoggingForTests();
}

} // namespace
