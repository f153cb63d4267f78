/*
 * Builds and runs the HTTP and HTTPS data server. CommandGet answers each complete request through
 * AnswerDataRequest and FormatResponse. StartServer binds both ports into a TOpenSockets guard and
 * builds the TLS context from the configured or the server's own certificate. It then hands the
 * sockets and the context to TServerLoops, and a failure at any step leaves nothing running.
 * StartDataServer and StopDataServer drive one process-wide instance kept by ProcessServer.
 */
#include "exchange/DataServer.h"

#include "core/Logging.h"
#include "exchange/DataRequests.h"
#include "exchange/OpenSslLibrary.h"
#include "exchange/HttpMessages.h"
#include "exchange/ListenSocket.h"
#include "exchange/ServedDocuments.h"
#include "exchange/ServerCertificate.h"
#include "exchange/ServerLoops.h"

#include <QFile>

#include <unistd.h>

namespace {
// Converts with the explicit byte count, so the whole string is read as UTF-8 rather than only up
// to a first zero byte.
QString FromStd(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
} // namespace

QByteArray CommandGet(const THttpRequestHead &req, const TRequestPeer &peer)
{
    // Path, query and host go to AnswerDataRequest as QStrings. Only replies flagged as data
    // requests are logged, with the peer address, the local port and the request target.
    const TDataReply reply = AnswerDataRequest(FromStd(req.Path), FromStd(req.Query), FromStd(req.Host));
    if (reply.DataRequest)
        WriteLog(QStringLiteral("CommandGet"),
                 QStringLiteral("[%1:%2] %3").arg(FromStd(peer.Address)).arg(peer.LocalPort).arg(FromStd(req.Target)),
                 logData);
    // The status is always 200. The last argument tells FormatResponse whether the request was a
    // HEAD.
    return FormatResponse(200, reply.ContentType, reply.Body, req.Method == "HEAD");
}

namespace {
// The TLS context of the HTTPS port, from the PEM file at `certPath`.
std::shared_ptr<SSL_CTX> ServerTlsContext(const QString &certPath)
{
    // Each step throws with a message, which StartServer logs together with the certificate path.
    QString missing;
    const TOpenSsl *lib = OpenSslLibrary(&missing);
    if (!lib)
        throw std::runtime_error(missing.toStdString());
    const TOpenSsl &ssl = *lib;
    QFile f(certPath);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read: " + f.errorString()).toStdString());
    QByteArray pem = f.readAll();
    TServerCredentials credentials;
    QString error;
    const bool read = ReadServerCredentials(pem, credentials, error);
    // The PEM bytes are wiped right after parsing and before the result is checked, so the buffer
    // no longer holds the credentials on the failure path either.
    ssl.OPENSSL_cleanse(pem.data(), size_t(pem.size()));
    if (!read)
        throw std::runtime_error(error.toStdString());
    // The shared pointer frees the context through the loaded library's SSL_CTX_free once its last
    // owner lets go.
    std::shared_ptr<SSL_CTX> ctx(ssl.SSL_CTX_new(ssl.TLS_server_method()), ssl.SSL_CTX_free);
    if (!ctx)
        throw std::runtime_error("cannot create a TLS context");
    if (!ConfigureServerTls(*ctx, credentials, error))
        throw std::runtime_error(error.toStdString());
    return ctx;
}

// Closes the sockets opened so far when a start fails half-way.
struct TOpenSockets
{
    ~TOpenSockets()
    {
        for (const TListenSocket &s : List)
            ::close(s.Fd);
    }
    // Take empties List, so once the sockets pass to the loops the destructor closes none of them.
    // Until then any return or throw closes each socket opened so far.
    std::vector<TListenSocket> Take() { return std::exchange(List, {}); }
    std::vector<TListenSocket> List;
};

std::unique_ptr<TDataServer> &ProcessServer()
{
    // A function-local static that starts empty and is filled by StartDataServer.
    static std::unique_ptr<TDataServer> server;
    return server;
}
} // namespace

TDataServer::TDataServer() = default;

TDataServer::~TDataServer()
{
    StopServer();
}

bool TDataServer::Active() const
{
    return m_loops != nullptr;
}

bool TDataServer::StartServer()
{
    const QString method = QStringLiteral("DataServer.StartServer");
    WriteLog(method, QString(), logDebug);
    QString certPath;
    try {
        // A running server is stopped first, so a restart frees its ports before they are bound
        // again.
        StopServer();
        const QString host = fServerIp.isEmpty() ? QStringLiteral("0.0.0.0") : fServerIp;
        TOpenSockets sockets;
        bool all = true;
        // A bind failure is logged and noted in `all` without throwing, so both ports are tried
        // and each failure is logged, unless the certificate step throws first.
        auto listen = [&](int port, bool tls) {
            QString error;
            const int fd = OpenListenSocket(fServerIp, port, error);
            if (fd < 0) {
                WriteLog(method,
                         QStringLiteral("%1 port %2 on %3 cannot be bound: %4").arg(tls ? QStringLiteral("HTTPS") : QStringLiteral("HTTP")).arg(port).arg(host, error),
                         logError);
                all = false;
                return;
            }
            sockets.List.push_back(TListenSocket{fd, port, tls});
        };
        // Zero or negative port settings fall back to 80 and 443.
        const int port = fServerPort > 0 ? fServerPort : 80;
        const int sslPort = fServerSSLPort > 0 ? fServerSSLPort : 443;
        listen(port, false);

        QString error;
        // Without a configured certificate, the server's own certificate file is ensured at its
        // own path. A configured name is resolved to a path instead.
        if (fServerSSLCertificate.isEmpty()) {
            certPath = OwnCertificatePath();
            if (!EnsureOwnCertificate(certPath, error))
                throw std::runtime_error(error.toStdString());
        } else {
            certPath = ResolveCertificatePath(fServerSSLCertificate);
        }
        std::shared_ptr<SSL_CTX> tls = ServerTlsContext(certPath);
        listen(sslPort, true);
        // A port that cannot be bound leaves no server, not half of one.
        if (!all)
            return false;

        // m_loops is set only after Start succeeds, so Active stays false on every failure path.
        auto loops = std::make_unique<TServerLoops>(sockets.Take(), tls, CommandGet, Limits);
        if (!loops->Start(error))
            throw std::runtime_error(error.toStdString());
        m_loops = std::move(loops);
        WriteLog(method, QStringLiteral("HTTP listening on %1:%2").arg(host).arg(port), logInfo);
        WriteLog(method, QStringLiteral("HTTPS listening on %1:%2").arg(host).arg(sslPort), logInfo);
        return true;
    } catch (const std::exception &e) {
        WriteLog(method, certPath, e, logError);
        StopServer();
        return false;
    }
}

void TDataServer::StopServer()
{
    try {
        // Ends the loops' threads (answers under way get a moment) and frees the ports.
        m_loops.reset();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("StopServer"), QString(), e, logError);
    }
}

void StartDataServer(const QString &ip, int port, int sslPort, const QString &certificate)
{
    auto &server = ProcessServer();
    if (!server)
        server = std::make_unique<TDataServer>();
    // Each call overwrites all four settings and restarts the server. The outcome shows only in
    // the log.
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

