#pragma once

#include "exchange/ConnectionQueues.h"
#include "exchange/ListenSocket.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string>

#include <openssl/ssl.h>
#include <sys/socket.h>

// One connection of the data server and its reads and writes, plain or over TLS, on a
// non-blocking socket.

enum class TTargetKind { Wake, Listener, Connection };

// What an epoll event of the server's loops points to.
struct TPollTarget
{
    TTargetKind Kind;
};

struct TServerConnection : TPollTarget, TQueuedConnection
{
    TServerConnection() : TPollTarget{TTargetKind::Connection} {}
    ~TServerConnection();
    TServerConnection(const TServerConnection &) = delete;
    TServerConnection &operator=(const TServerConnection &) = delete;

    int Fd = -1;
    const TListenSocket *Listener = nullptr;
    sockaddr_storage Peer{};
    SSL *Ssl = nullptr;
    bool HandshakeDone = false;
    bool LineRead = false;   // the request line is complete
    bool PeerClosed = false; // the client will send nothing more
    bool Closed = false;
    uint32_t Events = 0; // what epoll watches for
    std::string In;
    QByteArray Out;
    qsizetype Sent = 0;
    std::size_t Drained = 0;
};

// The outcome of one read or write.
enum class TIo { Done, WaitRead, WaitWrite, End, Failed };

// What a TLS call that returned `rc` (not above 0) means; clears OpenSSL's error queue.
TIo TlsOutcome(SSL *ssl, int rc);
// Reads what is there (through TLS once it is set up) into `buf`; Done with `got` bytes.
TIo ReadSome(TServerConnection &c, char *buf, std::size_t size, std::size_t &got);
// Writes as much of `data` as goes; Done with `put` bytes.
TIo WriteSome(TServerConnection &c, const char *data, std::size_t size, std::size_t &put);

// The client's address as text (IPv4 or IPv6).
std::string PeerAddressText(const sockaddr_storage &a);
