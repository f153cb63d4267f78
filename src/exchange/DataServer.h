#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// The HTTP and HTTPS data server: answers /data?id= with the document of that item from the
// served documents, anything else with a short page. Each listener runs on its own thread with
// the library's pool of connection threads; nothing here ever waits for the main thread.
class TDataServer
{
public:
    TDataServer() = default;
    ~TDataServer();
    TDataServer(const TDataServer &) = delete;
    TDataServer &operator=(const TDataServer &) = delete;

    // Binds the plain port (80 when 0) and the TLS port (443 when 0) on fServerIp (all
    // addresses when empty). A port that cannot be bound, or a certificate that cannot be used,
    // is logged; what could be started stays up. True when both listeners run.
    bool StartServer();
    void StopServer();
    bool Active() const;

    QString fServerIp;
    int fServerPort = 0;
    int fServerSSLPort = 0;
    QString fServerSSLCertificate;

private:
    struct TListener
    {
        std::shared_ptr<httplib::Server> server;
        std::thread thread;
    };
    bool StartListener(std::shared_ptr<httplib::Server> server, int port, const QString &what,
                       const std::function<void()> &afterBind);
    std::vector<TListener> m_listeners;
};

// Gives a server of the library the data server's settings and request handler (also used
// to drive the handler without sockets).
void SetUpDataServer(httplib::Server &server);

// The process's server, created on first use.
void StartDataServer(const QString &ip, int port, int sslPort, const QString &certificate);
void StopDataServer();
// At exit: stops and frees the server, waiting for its threads.
void FreeDataServer();
