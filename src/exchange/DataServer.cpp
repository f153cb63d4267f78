#include "exchange/DataServer.h"

#include "core/Logging.h"
#include "exchange/ConnectionThreads.h"
#include "exchange/DataRequests.h"
#include "exchange/ServedDocuments.h"
#include "exchange/ServerCertificate.h"

#include <httplib.h>

#include <QFile>

#include <chrono>
#include <mutex>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {
constexpr int ReadTimeoutSeconds = 5;
constexpr int WriteTimeoutSeconds = 5;
constexpr size_t MaxPayload = 64 * 1024;
// Connections served at once, each on its own thread.
constexpr size_t MaxConnectionThreads = 256;

QString FromStd(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

void CommandGet(const httplib::Request &req, httplib::Response &res)
{
    try {
        const std::string &target = req.target;
        const size_t q = target.find('?');
        const QString query = q == std::string::npos ? QString() : FromStd(target.substr(q + 1));
        const TDataReply reply = AnswerDataRequest(FromStd(req.path), query, FromStd(req.get_header_value("Host")));
        res.set_content(reply.Body.constData(), size_t(reply.Body.size()), reply.ContentType.constData());
        if (reply.DataRequest)
            WriteLog(QStringLiteral("CommandGet"),
                     QStringLiteral("[%1:%2] %3").arg(FromStd(req.remote_addr)).arg(req.local_port).arg(FromStd(target)),
                     logData);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("CommandGet"), QString(), e, logError);
        res.status = 500;
    }
}

} // namespace

void SetUpDataServer(httplib::Server &server)
{
    server.set_default_headers({{"Server", "Orvane"}});
    // Only SO_REUSEADDR: with SO_REUSEPORT a second instance could bind the same port and
    // silently take half of the requests.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_keep_alive_max_count(1); // every response closes the connection
    server.set_read_timeout(ReadTimeoutSeconds, 0);
    server.set_write_timeout(WriteTimeoutSeconds, 0);
    server.set_payload_max_length(MaxPayload);
    server.new_task_queue = [] { return new TConnectionThreads(MaxConnectionThreads); };
    server.Get(".*", CommandGet);
}

namespace {

// The library listens with a backlog of 5, far too short for bursts of new connections (every
// response closes its connection): connections beyond it wait for SYN retries of a second.
template <class Base>
class TListening : public Base
{
public:
    using Base::Base;
    void WidenBacklog()
    {
        const socket_t sock = this->svr_sock_;
        if (sock != INVALID_SOCKET)
            ::listen(sock, SOMAXCONN);
    }
};

std::unique_ptr<TDataServer> &ProcessServer()
{
    static std::unique_ptr<TDataServer> server;
    return server;
}
} // namespace

TDataServer::~TDataServer()
{
    StopServer();
}

bool TDataServer::Active() const
{
    return !m_listeners.empty();
}

bool TDataServer::StartListener(std::shared_ptr<httplib::Server> server, int port, const QString &what,
                                const std::function<void()> &afterBind)
{
    const std::string host = fServerIp.isEmpty() ? std::string("0.0.0.0") : fServerIp.toStdString();
    if (!server->bind_to_port(host, port)) {
        WriteLog(QStringLiteral("DataServer.StartServer"),
                 QStringLiteral("%1 port %2 on %3 cannot be bound (in use, or not allowed)")
                     .arg(what)
                     .arg(port)
                     .arg(QString::fromStdString(host)),
                 logError);
        return false;
    }
    afterBind();
    TListener l;
    l.server = server;
    l.thread = std::thread([server] { server->listen_after_bind(); });
    // stop() only works once the listener runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server->is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_listeners.push_back(std::move(l));
    WriteLog(QStringLiteral("DataServer.StartServer"),
             QStringLiteral("%1 listening on %2:%3").arg(what, QString::fromStdString(host)).arg(port), logInfo);
    return true;
}

bool TDataServer::StartServer()
{
    const QString method = QStringLiteral("DataServer.StartServer");
    WriteLog(method, QString(), logDebug);
    QString certPath;
    try {
        StopServer();
        bool all = true;

        auto plain = std::make_shared<TListening<httplib::Server>>();
        SetUpDataServer(*plain);
        all = StartListener(plain, fServerPort > 0 ? fServerPort : 80, QStringLiteral("HTTP"), [plain] { plain->WidenBacklog(); }) && all;

        QString error;
        if (fServerSSLCertificate.isEmpty()) {
            certPath = OwnCertificatePath();
            if (!EnsureOwnCertificate(certPath, error))
                throw std::runtime_error(error.toStdString());
        } else {
            certPath = ResolveCertificatePath(fServerSSLCertificate);
        }
        QFile f(certPath);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot read: " + f.errorString()).toStdString());
        QByteArray pem = f.readAll();
        TServerCredentials credentials;
        const bool read = ReadServerCredentials(pem, credentials, error);
        OPENSSL_cleanse(pem.data(), size_t(pem.size()));
        if (!read)
            throw std::runtime_error(error.toStdString());
        QString tlsError;
        auto tls = std::make_shared<TListening<httplib::SSLServer>>([&](SSL_CTX &ctx) { return ConfigureServerTls(ctx, credentials, tlsError); });
        if (!tls->is_valid())
            throw std::runtime_error(tlsError.toStdString());
        SetUpDataServer(*tls);
        all = StartListener(tls, fServerSSLPort > 0 ? fServerSSLPort : 443, QStringLiteral("HTTPS"), [tls] { tls->WidenBacklog(); }) && all;
        // A port that cannot be bound leaves no server, not half of one.
        if (!all)
            StopServer();
        return all;
    } catch (const std::exception &e) {
        WriteLog(method, certPath, e, logError);
        StopServer();
        return false;
    }
}

void TDataServer::StopServer()
{
    try {
        for (TListener &l : m_listeners) {
            l.server->stop(); // closes the listening socket at once
            // The last requests finish on a thread of their own, which ends with them; the
            // caller does not wait and nothing piles up across reloads.
            std::thread([t = std::move(l.thread)]() mutable {
                if (t.joinable())
                    t.join();
            }).detach();
        }
        m_listeners.clear();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("StopServer"), QString(), e, logError);
    }
}

void StartDataServer(const QString &ip, int port, int sslPort, const QString &certificate)
{
    auto &server = ProcessServer();
    if (!server)
        server = std::make_unique<TDataServer>();
    server->fServerIp = ip;
    server->fServerPort = port;
    server->fServerSSLPort = sslPort;
    server->fServerSSLCertificate = certificate;
    server->StartServer();
}

void StopDataServer()
{
    if (auto &server = ProcessServer())
        server->StopServer();
}

void FreeDataServer()
{
    try {
        ProcessServer().reset();
    } catch (...) {
    }
}
