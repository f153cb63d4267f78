#pragma once

#include "exchange/ConnectionQueues.h"
#include "exchange/HttpMessages.h"
#include "exchange/ListenSocket.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <openssl/ssl.h>

// Who asked: the client's address and the port it connected to.
struct TRequestPeer
{
    std::string Address;
    int LocalPort = 0;
};

// Answers one complete request with a whole response (FormatResponse). Called on a loop's
// thread; must not wait for anything.
using TRequestHandler = std::function<QByteArray(const THttpRequestHead &, const TRequestPeer &)>;

// The data server's connections: a few event loops (threads) on non-blocking sockets, each
// accepting from every listening socket. A connection gets one request and one response; an
// idle connection costs a descriptor and a few hundred bytes, never a thread. Each step has a
// time limit (TServerLimits); when the connections reach their limit, or descriptors run out,
// the oldest ones still waiting for their request are closed to make room.
class TServerLoops
{
public:
    // Takes the listening sockets; `tls` serves those marked Tls.
    TServerLoops(std::vector<TListenSocket> listeners, std::shared_ptr<SSL_CTX> tls, TRequestHandler handler,
                 const TServerLimits &limits);
    ~TServerLoops();
    TServerLoops(const TServerLoops &) = delete;
    TServerLoops &operator=(const TServerLoops &) = delete;

    bool Start(QString &error);
    // Stops accepting, lets answers being written finish for a moment, closes every
    // connection, ends the threads and closes the listening sockets (the ports are free again
    // when it returns).
    void Stop();

    class TLoop;

private:
    std::vector<TListenSocket> m_listeners;
    std::shared_ptr<SSL_CTX> m_tls;
    TRequestHandler m_handler;
    TServerLimits m_limits;
    int m_wake = -1;
    std::vector<std::unique_ptr<TLoop>> m_loops;
};
