/*
 * Moves bytes between a connection's non-blocking socket and its buffers, through its SSL object
 * when one is set and with plain recv and send otherwise. Each result is sorted into a TIo so that
 * callers only have to re-arm epoll, go on, or close. Plain calls retry EINTR, a would-block
 * result maps to WaitRead or WaitWrite, a clean end maps to End, and anything else maps to Failed.
 */
#include "exchange/ServerConnection.h"

#include "exchange/OpenSslLibrary.h"

#include <algorithm>
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>

// Frees only the TLS state; the descriptor is not closed here.
TServerConnection::~TServerConnection()
{
    if (Ssl)
        OpenSsl().SSL_free(Ssl);
}

TIo TlsOutcome(SSL *ssl, int rc)
{
    const int e = OpenSsl().SSL_get_error(ssl, rc);
    // Emptied after SSL_get_error has read it, so a leftover error cannot make a later TLS call on
    // this thread look failed.
    OpenSsl().ERR_clear_error();
    switch (e) {
    case SSL_ERROR_WANT_READ: return TIo::WaitRead;
    case SSL_ERROR_WANT_WRITE: return TIo::WaitWrite;
    case SSL_ERROR_ZERO_RETURN: return TIo::End;
    default: return TIo::Failed;
    }
}

namespace {
TIo SocketOutcome(ssize_t rc)
{
    if (rc == 0)
        return TIo::End;
    // Used only for reads, so a would-block result means waiting for input.
    return errno == EAGAIN || errno == EWOULDBLOCK ? TIo::WaitRead : TIo::Failed;
}
} // namespace

TIo ReadSome(TServerConnection &c, char *buf, std::size_t size, std::size_t &got)
{
    for (;;) {
        if (c.Ssl) {
            const int n = OpenSsl().SSL_read(c.Ssl, buf, int(size));
            if (n > 0) {
                got = std::size_t(n);
                return TIo::Done;
            }
            return TlsOutcome(c.Ssl, n);
        }
        const ssize_t n = ::recv(c.Fd, buf, size, 0);
        if (n > 0) {
            got = std::size_t(n);
            return TIo::Done;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return SocketOutcome(n);
    }
}

TIo WriteSome(TServerConnection &c, const char *data, std::size_t size, std::size_t &put)
{
    for (;;) {
        if (c.Ssl) {
            // SSL_write takes an int length, so at most 2^30 bytes go per call; the caller loops
            // for the rest.
            const int n = OpenSsl().SSL_write(c.Ssl, data, int(std::min<std::size_t>(size, 1 << 30)));
            if (n > 0) {
                put = std::size_t(n);
                return TIo::Done;
            }
            return TlsOutcome(c.Ssl, n);
        }
        const ssize_t n = ::send(c.Fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            put = std::size_t(n);
            return TIo::Done;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return TIo::WaitWrite;
        return TIo::Failed;
    }
}

std::string PeerAddressText(const sockaddr_storage &a)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(a).sin_addr, text, sizeof text);
    else if (a.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(a).sin6_addr, text, sizeof text);
    // Empty for any family other than IPv4 and IPv6.
    return text;
}
