/*
 * Helpers shared by the tests for fixture files, child commands, the time zone, journal files and
 * loopback networking. TTestHttpServer answers on its own thread: it shares m_routes and
 * m_lastRequest with the test thread under m_mutex and runs until m_stop is set.
 */
#include "support/TestSupport.h"

#include "support/ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

QString FixturePath(const QString &relative)
{
    // A non-empty ORVANE_FIXTURES overrides the source-tree folder; an empty relative path returns
    // the base folder itself.
    QString base = qEnvironmentVariable("ORVANE_FIXTURES");
    if (base.isEmpty())
        base = QStringLiteral(ORVANE_SOURCE_DIR "/tests/fixtures");
    return relative.isEmpty() ? base : base + QLatin1Char('/') + relative;
}

QByteArray ReadFileBytes(const QString &path)
{
    QFile f(path);
    // An unreadable file gives the same empty result as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void WriteFileBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A file that cannot be opened is left unwritten without any report.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

QString FromUtf16Le(const QByteArray &bytes)
{
    QString s;
    // Reads byte pairs with the low byte first and drops an odd trailing byte: bytes 41 00 42 give
    // "A".
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        s += QChar(ushort(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
    return s;
}

TTestHttpServer::TTestHttpServer() : m_mutex(new std::mutex)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back into m_port.
    addr.sin_port = 0;
    ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(m_fd, 16);
    socklen_t len = sizeof addr;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Started last, once the socket and m_port are ready.
    m_thread = std::thread([this] { serve(); });
}

TTestHttpServer::~TTestHttpServer()
{
    // The serving loop checks m_stop between polls of at most 50 ms, plus up to one request being
    // handled, so join returns after that.
    m_stop = true;
    m_thread.join();
    ::close(m_fd);
    delete m_mutex;
}

void TTestHttpServer::route(const QByteArray &path, const Reply &reply)
{
    std::lock_guard<std::mutex> lock(*m_mutex);
    // A second route for the same path replaces the first.
    m_routes[path] = reply;
}

QString TTestHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QByteArray TTestHttpServer::lastRequest() const
{
    std::lock_guard<std::mutex> lock(*m_mutex);
    return m_lastRequest;
}

void TTestHttpServer::serve()
{
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        QByteArray req;
        char buf[4096];
        // Reads only up to the end of the headers and gives up after 2 s of silence or when the
        // peer closes; any body is not read.
        while (!req.contains("\r\n\r\n")) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 2000) <= 0)
                break;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            req.append(buf, n);
        }
        // The path is the second space-separated word: "GET /a?x=1 HTTP/1.1" gives "/a?x=1", so a
        // route has to include the query to match.
        const QByteArray path = req.split(' ').value(1);
        Reply reply;
        {
            std::lock_guard<std::mutex> lock(*m_mutex);
            m_lastRequest = req;
            auto it = m_routes.find(path);
            if (it != m_routes.end())
                reply = it->second;
            else
                reply = Reply{404, QByteArray(), QByteArray("not found"), 0};
        }
        // The delay runs after the lock is released, so route() and lastRequest() are not held up
        // by it.
        if (reply.delayMs > 0)
            ::usleep(useconds_t(reply.delayMs) * 1000);
        // reply.headers are inserted as given, so each header has to end in \r\n. Connection:
        // close matches the socket being closed after every reply.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n" + reply.headers +
                         "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                         reply.body;
        ::send(c, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
        ::close(c);
    }
}

// Binds port 0 on loopback, reads back the port chosen and closes the socket, returning only the
// number.
int UnusedLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

QString CommandOutput(const QString &program, const QStringList &args)
{
    TChildProcess p;
    if (!p.Start(program, args))
        return QString();
    QElapsedTimer t;
    t.start();
    // Reads to end of file or for 10 s. The wait that follows gets what is left of the same 10 s,
    // and at least zero.
    const QByteArray out = p.ReadOutput(10000);
    p.WaitForFinished(int(std::max<qint64>(0, 10000 - t.elapsed())));
    return QString::fromLocal8Bit(out);
}

TZoneGuard::TZoneGuard(const char *tz)
{
    const char *old = std::getenv("TZ");
    m_had = old != nullptr;
    // Remembers whether TZ was set, so the destructor can unset it rather than leave it empty.
    if (old)
        m_old = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
}

TZoneGuard::~TZoneGuard()
{
    if (m_had)
        ::setenv("TZ", m_old.constData(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

bool WriteJournalFile(const QString &file, const QByteArray &exported, QString *error)
{
    const QString source = file + QStringLiteral(".export");
    // The export text goes to a file next to the target and is removed afterwards, whether the
    // conversion worked or not.
    WriteFileBytes(source, exported);
    QProcess p;
    p.start(QStringLiteral("/lib/systemd/systemd-journal-remote"),
            {QStringLiteral("--split-mode=none"), QStringLiteral("-o"), file, source});
    // Fails when the tool does not finish within 30 s, crashes or exits with a non-zero code.
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error)
        *error = QStringLiteral("systemd-journal-remote: ") + p.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(p.readAllStandardError());
    QFile::remove(source);
    return ok;
}
