#pragma once

#include <QString>

// A listening socket the data server accepts on; TLS when `Tls` is set.
struct TListenSocket
{
    int Fd = -1;
    int Port = 0;
    bool Tls = false;
};

// A non-blocking listening TCP socket on `host` (an address or a name; empty: every IPv4
// address) and `port`, with SO_REUSEADDR only (SO_REUSEPORT would let a second instance take
// half of the connections) and the system's longest backlog. -1 with `error` set on failure.
int OpenListenSocket(const QString &host, int port, QString &error);
