#pragma once

#include "exchange/ConnectionQueues.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TServerLoops;

// The HTTP and HTTPS data server: answers /data?id= with the document of that item from the
// served documents, anything else with a short page. A few event-loop threads serve both ports
// (TServerLoops); nothing here ever waits for the main thread.
class TDataServer
{
public:
    TDataServer();
    ~TDataServer();
    TDataServer(const TDataServer &) = delete;
    TDataServer &operator=(const TDataServer &) = delete;

    // Binds the plain port (80 when 0) and the TLS port (443 when 0) on fServerIp (all
    // addresses when empty) and starts the event loops. A port that cannot be bound, or a
    // certificate that cannot be used, is logged and leaves no server at all (not one port of
    // two). True when the server runs.
    bool StartServer();
    void StopServer();
    bool Active() const;

    QString fServerIp;
    int fServerPort = 0;
    int fServerSSLPort = 0;
    QString fServerSSLCertificate;
    // Time limits and the number of connections; taken at the next start.
    TServerLimits Limits;

private:
    std::unique_ptr<TServerLoops> m_loops;
};

struct THttpRequestHead;
struct TRequestPeer;
// The whole response to one complete request: the handler the loops call (and the fuzz
// target, without sockets).
QByteArray CommandGet(const THttpRequestHead &request, const TRequestPeer &peer);

// The process's server, created on first use.
void StartDataServer(const QString &ip, int port, int sslPort, const QString &certificate);
void StopDataServer();
