#include "config/ConfigHome.h"
#include "core/UrlContent.h"
#include "exchange/DataRequests.h"
#include "exchange/DataServer.h"
#include "exchange/OrvItem.h"
#include "exchange/ServedDocuments.h"
#include "exchange/ServerCertificate.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TConfigItem Item(const char *uid, double value)
{
    TConfigItem item;
    item.uid = QString::fromLatin1(uid);
    item.RawData.Titles = QStringList{"v"};
    item.RawData.RawValues = {{Variant(value)}};
    return item;
}

class ServedDocumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetServedDocumentsEnabled(true);
        items = {Item("cpu", 1), Item("MixedCase", 2), Item("CPU", 3)};
        PublishServedDocuments(items);
    }
    void TearDown() override
    {
        SetServedDocumentsEnabled(false);
        ClearServedDocuments();
    }
    TConfigArray items;
};

TEST_F(ServedDocumentsTest, RequestsAreAnsweredFromTheSnapshot)
{
    struct Case { const char *path; const char *query; const char *type; const char *contains; bool empty; };
    const Case cases[] = {
        {"/data", "id=cpu", "text/xml", ">1</data>", false},
        {"/DATA", "ID=Cpu&x=1", "text/xml", ">1</data>", false}, // first of two items with that uid
        {"/data", "id=mixedcase", "text/xml", ">2</data>", false},
        {"/data", "id=Mixed%43ase", "text/xml", ">2</data>", false},
        {"/data", "id=unknown", "text/xml", "", true},
        {"/data", "x=1&id=cpu", "text/xml", "", true},
        {"/data", "id=", "text/xml", "", true},
        {"/data", "%%%", "text/xml", "", true},
        {"/data", "", "text/html", "Try something like: http://h:1/data?id=cpu", false},
        {"/", "id=cpu", "text/html", "<p>Orvane Remote Server v", false},
    };
    for (const Case &c : cases) {
        const TDataReply r = AnswerDataRequest(c.path, c.query, "h:1");
        EXPECT_TRUE(r.ContentType.startsWith(c.type)) << c.path << "?" << c.query;
        EXPECT_EQ(r.Body.isEmpty(), c.empty) << c.path << "?" << c.query;
        EXPECT_TRUE(r.Body.contains(c.contains)) << c.path << "?" << c.query << " -> " << r.Body.toStdString();
    }
    // A merge refreshes only the document of the first item with that uid.
    items[0].RawData.RawValues = {{Variant(10.0)}};
    UpdateServedDocument(items, items[0]);
    items[2].RawData.RawValues = {{Variant(30.0)}};
    UpdateServedDocument(items, items[2]);
    EXPECT_TRUE(GetRawDataXmlByUid("CPU").contains(">10</data>"));
}

TEST(DataRequests, HostHeaderIsEscapedInThePage)
{
    const QByteArray page = ServerHomePage("<script>alert(1)</script>\"&");
    EXPECT_FALSE(page.contains("<script>"));
    EXPECT_TRUE(page.contains("&lt;script&gt;alert(1)&lt;/script&gt;&quot;&amp;/data?id=cpu"));
}

// Raw TCP client for requests no well-behaved client sends.
QByteArray RawExchange(int port, const QByteArray &send, int waitMs = 3000)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return "connect failed";
    }
    qsizetype sent = 0;
    while (sent < send.size()) {
        const ssize_t n = ::send(fd, send.constData() + sent, size_t(send.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break; // the server may close early on an oversized request
        sent += n;
    }
    QByteArray reply;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, waitMs) > 0) {
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        reply.append(buf, n);
    }
    ::close(fd);
    return reply;
}

class DataServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetServedDocumentsEnabled(true);
        PublishServedDocuments({Item("cpu", 42)});
        QString error;
        const QByteArray pem = GenerateSelfSignedPem("localhost", error);
        ASSERT_FALSE(pem.isEmpty()) << error.toStdString();
        serverPem = dir.filePath("server.pem");
        WriteFileBytes(serverPem, pem);
        certOnly = dir.filePath("peer.crt");
        WriteFileBytes(certOnly, pem.mid(pem.indexOf("-----BEGIN CERTIFICATE-----")));
        server.fServerIp = "127.0.0.1";
        server.fServerPort = UnusedLocalPort();
        server.fServerSSLPort = UnusedLocalPort();
        server.fServerSSLCertificate = serverPem;
        ASSERT_TRUE(server.StartServer());
    }
    void TearDown() override
    {
        SetServedDocumentsEnabled(false);
        ClearServedDocuments();
    }
    QString Http(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server.fServerPort).arg(path); }
    QString Https(const QString &path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(server.fServerSSLPort).arg(path);
    }
    QTemporaryDir dir;
    QString serverPem, certOnly;
    TDataServer server;
};

TEST_F(DataServerTest, ServesOverHttpAndPinnedHttps)
{
    QString body;
    ASSERT_TRUE(GetUrlContent(Http("/data?id=CPU"), body, 3000));
    EXPECT_TRUE(body.contains(">42</data>")) << body.toStdString();
    ASSERT_TRUE(GetUrlContent(Https("/data?id=cpu"), body, 3000, TUrlTrust{certOnly}));
    EXPECT_TRUE(body.contains(">42</data>"));
    // Without the pinned certificate the self-signed peer is not trusted.
    EXPECT_FALSE(GetUrlContent(Https("/data?id=cpu"), body, 3000));

    const QByteArray head = RawExchange(server.fServerPort, "GET /data?id=cpu HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(head.contains("Server: Orvane")) << head.toStdString();
    EXPECT_TRUE(head.contains("Connection: close"));
    EXPECT_TRUE(head.contains("Content-Type: text/xml"));
}

TEST_F(DataServerTest, AbusiveClientsDoNotHarmTheServer)
{
    // Clients that connect and say nothing, held open on both ports while others are served.
    QList<int> silent;
    for (int port : {server.fServerPort, server.fServerSSLPort}) {
        for (int i = 0; i < 30; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(quint16(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
            silent << fd;
        }
    }

    struct Case { const char *name; QByteArray request; const char *status; };
    const Case cases[] = {
        {"unknown id", "GET /data?id=nothing HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200"},
        {"malformed query", "GET /data?%zz&&id HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200"},
        {"garbage", "\x01\x02 nonsense\r\n\r\n", "HTTP/1.1 400"},
        {"oversized uri", "GET /data?id=" + QByteArray(100000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414"},
        {"oversized header", "GET / HTTP/1.1\r\nHost: x\r\nX: " + QByteArray(100000, 'b') + "\r\n\r\n", "HTTP/1.1 431"},
        {"oversized body", "POST /data HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\nabc", "HTTP/1.1 405"},
        {"head", "HEAD /data?id=cpu HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200"},
        {"pipelined", "GET /data?id=cpu HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n", "HTTP/1.1 200"},
    };
    for (const Case &c : cases) {
        const QByteArray reply = RawExchange(server.fServerPort, c.request);
        EXPECT_TRUE(reply.startsWith(c.status)) << c.name << ": " << reply.left(200).toStdString();
        // One answer per connection, and HEAD without the document.
        EXPECT_EQ(reply.count("HTTP/1.1 "), reply.isEmpty() ? 0 : 1) << c.name;
        EXPECT_EQ(reply.contains("</"), QByteArray(c.name) == "pipelined") << c.name;
    }
    QString body;
    ASSERT_TRUE(GetUrlContent(Http("/data?id=cpu"), body, 3000));
    EXPECT_TRUE(body.contains(">42</data>"));
    ASSERT_TRUE(GetUrlContent(Https("/data?id=cpu"), body, 3000, TUrlTrust{certOnly}));
    for (int fd : silent)
        ::close(fd);
}

int ConnectLocal(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Everything the peer sends until it closes (or `waitMs` pass without a byte).
QByteArray ReadToEnd(int fd, int waitMs = 5000)
{
    QByteArray reply;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, waitMs) > 0) {
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        reply.append(buf, n);
    }
    return reply;
}

// A TLS client on a connected socket; null when the handshake fails.
struct TTlsClient
{
    explicit TTlsClient(int maxVersion = 0)
    {
        ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
        if (maxVersion)
            SSL_CTX_set_max_proto_version(ctx, maxVersion);
    }
    ~TTlsClient() { SSL_CTX_free(ctx); }
    // One request on a new connection: sends `request`, half-closes when asked, reads the
    // whole answer. `session` is offered for resumption and replaced by the new one.
    QByteArray Exchange(int port, const QByteArray &request, bool halfClose, SSL_SESSION **session = nullptr,
                        bool *reused = nullptr)
    {
        const int fd = ConnectLocal(port);
        if (fd < 0)
            return "connect failed";
        SSL *ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (session && *session)
            SSL_set_session(ssl, *session);
        QByteArray reply;
        if (SSL_connect(ssl) == 1) {
            if (reused)
                *reused = SSL_session_reused(ssl) == 1;
            SSL_write(ssl, request.constData(), int(request.size()));
            if (halfClose)
                ::shutdown(fd, SHUT_WR);
            char buf[4096];
            int n;
            while ((n = SSL_read(ssl, buf, sizeof buf)) > 0)
                reply.append(buf, n);
            if (!halfClose)
                SSL_shutdown(ssl); // a session ended without close_notify is not offered again
            if (session) {
                if (*session)
                    SSL_SESSION_free(*session);
                *session = SSL_get1_session(ssl);
            }
        } else {
            reply = "handshake failed";
        }
        SSL_free(ssl);
        ::close(fd);
        return reply;
    }
    SSL_CTX *ctx;
};

// Room for a few thousand sockets in this test process.
void RaiseOwnDescriptorLimit()
{
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &rl);
    }
}

std::size_t OwnDescriptorLimit()
{
    rlimit rl{};
    return ::getrlimit(RLIMIT_NOFILE, &rl) == 0 ? std::size_t(rl.rlim_cur) : 1024;
}

// A client that sends its whole request and at once shuts its sending side still gets the
// whole answer, over HTTP and HTTPS; tried repeatedly since the fault was a race.
TEST_F(DataServerTest, HalfClosingClientGetsTheWholeAnswer)
{
    const QByteArray request = "GET /data?id=cpu HTTP/1.1\r\nHost: x\r\n\r\n";
    TTlsClient tls;
    for (int i = 0; i < 20; ++i) {
        const int fd = ConnectLocal(server.fServerPort);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
        ::shutdown(fd, SHUT_WR);
        const QByteArray plain = ReadToEnd(fd);
        ::close(fd);
        EXPECT_TRUE(plain.startsWith("HTTP/1.1 200") && plain.contains(">42</data>")) << i << ": " << plain.toStdString();
        const QByteArray secure = tls.Exchange(server.fServerSSLPort, request, true);
        EXPECT_TRUE(secure.startsWith("HTTP/1.1 200") && secure.contains(">42</data>")) << i << ": " << secure.toStdString();
    }
    // Half a request, then the end: the client is told that it was not a request.
    const int fd = ConnectLocal(server.fServerPort);
    ASSERT_GE(fd, 0);
    ::send(fd, "GET /data?id=cpu HTTP/1.1\r\nHo", 30, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    EXPECT_TRUE(ReadToEnd(fd).startsWith("HTTP/1.1 400"));
    ::close(fd);
}

// True when the server closes the connection within `waitMs` without sending anything.
bool ClosedByServer(int fd, int waitMs)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
        return false;
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

// Silent connections are closed after the time for a request line; one that began its head but
// does not finish it in time is told 408. A prompt request is answered meanwhile.
TEST_F(DataServerTest, SlowConnectionsAreClosedInTime)
{
    using namespace std::chrono_literals;
    server.Limits.FirstLineTimeout = 2s; // ample for the prompt ones, even on a busy machine
    server.Limits.HeadTimeout = 200ms;
    ASSERT_TRUE(server.StartServer());
    const int silent = ConnectLocal(server.fServerPort);
    const int silentTls = ConnectLocal(server.fServerSSLPort);
    const int partial = ConnectLocal(server.fServerPort);
    ASSERT_TRUE(silent >= 0 && silentTls >= 0 && partial >= 0);
    const QByteArray line = "GET /data?id=cpu HTTP/1.1\r\nHost: x\r\n";
    ASSERT_EQ(::send(partial, line.constData(), size_t(line.size()), MSG_NOSIGNAL), line.size());
    QString body;
    EXPECT_TRUE(GetUrlContent(Http("/data?id=cpu"), body, 5000));
    EXPECT_TRUE(body.contains(">42</data>"));
    EXPECT_TRUE(ClosedByServer(silent, 10000));
    EXPECT_TRUE(ClosedByServer(silentTls, 10000));
    EXPECT_TRUE(ReadToEnd(partial, 10000).startsWith("HTTP/1.1 408"));
    for (int fd : {silent, silentTls, partial})
        ::close(fd);
}

// At the connection limit the connection that has waited longest for its request makes room
// for a new one, whichever port it came to.
TEST_F(DataServerTest, OldestIdleConnectionsMakeRoom)
{
    server.Limits.MaxConnections = 8;
    server.Limits.Loops = 1;
    server.Limits.FirstLineTimeout = std::chrono::minutes(1); // only room closes them here
    ASSERT_TRUE(server.StartServer());
    QList<int> idle{ConnectLocal(server.fServerSSLPort)};
    for (int i = 1; i < 8; ++i)
        idle << ConnectLocal(server.fServerPort);
    ASSERT_FALSE(idle.contains(-1));
    // Each connection beyond the limit closes the oldest idle one.
    for (int i = 0; i < 3; ++i) {
        idle << ConnectLocal(server.fServerPort);
        EXPECT_TRUE(ClosedByServer(idle[i], 5000)) << i;
    }
    const QByteArray reply = RawExchange(server.fServerPort, "GET /data?id=cpu HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200") && reply.contains(">42</data>")) << reply.toStdString();
    QString body;
    EXPECT_TRUE(GetUrlContent(Https("/data?id=cpu"), body, 5000, TUrlTrust{certOnly}));
    EXPECT_TRUE(body.contains(">42</data>"));
    // The newer ones are still open.
    EXPECT_FALSE(ClosedByServer(idle.last(), 200));
    for (int fd : idle)
        ::close(fd);
}

std::size_t OpenDescriptors()
{
    return std::size_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// When the process runs out of descriptors, the oldest idle connections are closed to take new
// ones, and requests are still answered.
TEST_F(DataServerTest, OutOfDescriptorsOldestIdleConnectionsMakeRoom)
{
    server.Limits.Loops = 1;
    server.Limits.FirstLineTimeout = std::chrono::minutes(1); // only the shortage closes them here
    ASSERT_TRUE(server.StartServer());
    // Idle connections, each taken by the server (two descriptors: client and server side).
    const std::size_t before = OpenDescriptors();
    QList<int> idle;
    for (int i = 0; i < 20; ++i)
        idle << ConnectLocal(server.fServerPort);
    ASSERT_FALSE(idle.contains(-1));
    for (int i = 0; i < 500 && OpenDescriptors() < before + 40; ++i)
        ::usleep(10000);
    ASSERT_GE(OpenDescriptors(), before + 40);

    // Then the descriptors run out: the limit is lowered and what is left is filled.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct TRestore
    {
        ~TRestore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
        rlimit limit;
    } restore{saved};
    rlimit low = saved;
    low.rlim_cur = OpenDescriptors() + 8;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    QList<int> filler;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler << fd;
    ASSERT_GE(filler.size(), 4);

    // One descriptor at a time is enough for a client socket only; the server takes the new
    // connection by closing its oldest idle one.
    for (int i = 0; i < 3; ++i) {
        ::close(filler.takeLast());
        const int fd = ConnectLocal(server.fServerPort);
        ASSERT_GE(fd, 0) << i;
        EXPECT_TRUE(ClosedByServer(idle[i], 5000)) << i;
        idle << fd;
    }
    ::close(filler.takeLast());
    const QByteArray reply = RawExchange(server.fServerPort, "GET /data?id=cpu HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200") && reply.contains(">42</data>")) << reply.toStdString();
    EXPECT_FALSE(ClosedByServer(idle.last(), 0));
    for (int fd : idle + filler)
        ::close(fd);
}

// Every answer closes its connection, so HTTPS clients resume their session instead of paying
// for a full handshake per request, with TLS 1.2 and 1.3.
TEST_F(DataServerTest, TlsSessionsAreResumed)
{
    const QByteArray request = "GET /data?id=cpu HTTP/1.1\r\nHost: x\r\n\r\n";
    for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
        TTlsClient tls(version);
        SSL_SESSION *session = nullptr;
        for (int i = 0; i < 3; ++i) {
            bool reused = false;
            const QByteArray reply = tls.Exchange(server.fServerSSLPort, request, false, &session, &reused);
            EXPECT_TRUE(reply.contains(">42</data>")) << version << ": " << reply.toStdString();
            EXPECT_EQ(reused, i > 0) << version << " request " << i;
        }
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(SSL_SESSION_get_protocol_version(session), version);
        SSL_SESSION_free(session);
    }
}

// A thousand connections that never send a byte, held on both ports, leave ordinary requests
// from the same address answered.
TEST_F(DataServerTest, ManyIdleConnectionsDoNotHoldUpRequests)
{
    RaiseOwnDescriptorLimit();
    const int perPort = int(std::min<std::size_t>(1000, (OwnDescriptorLimit() - 200) / 4));
    ASSERT_GE(perPort, 300) << "descriptor limit too low for this test";
    QList<int> idle;
    for (int port : {server.fServerPort, server.fServerSSLPort})
        for (int i = 0; i < perPort; ++i) {
            const int fd = ConnectLocal(port);
            ASSERT_GE(fd, 0) << i;
            idle << fd;
        }
    for (int i = 0; i < 3; ++i) {
        QString body;
        EXPECT_TRUE(GetUrlContent(Http("/data?id=cpu"), body, 5000));
        EXPECT_TRUE(body.contains(">42</data>"));
        body.clear();
        EXPECT_TRUE(GetUrlContent(Https("/data?id=cpu"), body, 5000, TUrlTrust{certOnly}));
        EXPECT_TRUE(body.contains(">42</data>"));
    }
    for (int fd : idle)
        ::close(fd);
}

TEST_F(DataServerTest, TlsBelowVersion12IsRefused)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
    SSL_CTX_set_security_level(ctx, 0);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(server.fServerSSLPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    SSL *ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    EXPECT_NE(SSL_connect(ssl), 1);
    SSL_free(ssl);
    ::close(fd);
    SSL_CTX_free(ctx);
}

TEST_F(DataServerTest, ABoundPortIsAClearErrorAndNotShared)
{
    TDataServer second;
    second.fServerIp = "127.0.0.1";
    second.fServerPort = server.fServerPort;
    second.fServerSSLPort = UnusedLocalPort();
    second.fServerSSLCertificate = serverPem;
    EXPECT_FALSE(second.StartServer());
    // The first server keeps answering every request.
    for (int i = 0; i < 5; ++i) {
        QString body;
        ASSERT_TRUE(GetUrlContent(Http("/data?id=cpu"), body, 3000));
        EXPECT_TRUE(body.contains(">42</data>"));
    }
    // After a stop the port is free again at once, idle connections or not.
    const int idle = ConnectLocal(server.fServerPort);
    server.StopServer();
    EXPECT_TRUE(ClosedByServer(idle, 1000));
    ::close(idle);
    EXPECT_TRUE(second.StartServer());
}

TEST(ServerCertificate, OwnKeyIsGeneratedOwnerOnlyOnceAndReused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("own.pem");
    QString error;
    ASSERT_TRUE(EnsureOwnCertificate(path, error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray first = ReadFileBytes(path);
    TServerCredentials cred;
    EXPECT_TRUE(ReadServerCredentials(first, cred, error)) << error.toStdString();
    ASSERT_TRUE(EnsureOwnCertificate(path, error));
    EXPECT_EQ(ReadFileBytes(path), first);

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    EXPECT_FALSE(EnsureOwnCertificate(path, error));
    EXPECT_TRUE(error.contains("chmod 600"));
}

// Without a configured certificate the server makes its own in the configuration home once.
TEST(ServerCertificate, ServerWithoutCertificateUsesItsOwn)
{
    QTemporaryDir home;
    SetConfigHomeOverride(home.path());
    {
        TDataServer server;
        server.fServerIp = "127.0.0.1";
        server.fServerPort = UnusedLocalPort();
        server.fServerSSLPort = UnusedLocalPort();
        EXPECT_TRUE(server.StartServer());
        const QString own = OwnCertificatePath();
        EXPECT_TRUE(own.startsWith(home.path()));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const QByteArray pem = ReadFileBytes(own);
        const QString crt = home.filePath("peer.crt");
        WriteFileBytes(crt, pem.mid(pem.indexOf("-----BEGIN CERTIFICATE-----")));
        QString body;
        EXPECT_TRUE(GetUrlContent(QStringLiteral("https://127.0.0.1:%1/").arg(server.fServerSSLPort), body, 3000, TUrlTrust{crt}));
        EXPECT_TRUE(body.contains("Orvane Remote Server"));
    }
    SetConfigHomeOverride(QString());
}

TEST(ServerCertificate, UnusableFilesAreRejected)
{
    QString error;
    TServerCredentials cred;
    const QByteArray a = GenerateSelfSignedPem("a", error), b = GenerateSelfSignedPem("b", error);
    const QByteArray keyA = a.left(a.indexOf("-----BEGIN CERTIFICATE-----"));
    const QByteArray certB = b.mid(b.indexOf("-----BEGIN CERTIFICATE-----"));
    EXPECT_FALSE(ReadServerCredentials(keyA + certB, cred, error));
    EXPECT_FALSE(ReadServerCredentials(keyA, cred, error));
    EXPECT_FALSE(ReadServerCredentials(certB, cred, error));
    EXPECT_FALSE(ReadServerCredentials("garbage", cred, error));
    EXPECT_TRUE(ReadServerCredentials(a, cred, error));
}

TEST(OrvItem, UrlFromHostAndSourceId)
{
    EXPECT_EQ(OrvUrl("machine", "cpu"), "http://machine/data?id=cpu");
    EXPECT_EQ(OrvUrl("HTTPS://peer:8443/", "memory"), "HTTPS://peer:8443/data?id=memory");
    EXPECT_EQ(OrvUrl("http://h", "a b&c"), "http://h/data?id=a%20b%26c");
}

} // namespace
