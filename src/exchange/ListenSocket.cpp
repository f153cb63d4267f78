/*
 * Resolves a host and port to passive stream addresses and returns a listening socket bound to the
 * first address that works. Each result of getaddrinfo is tried in turn. The socket is created
 * non-blocking and close-on-exec at once, so no fcntl calls are needed.
 */
#include "exchange/ListenSocket.h"

#include "core/SystemError.h"

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int OpenListenSocket(const QString &host, int port, QString &error)
{
    const QByteArray name = host.isEmpty() ? QByteArray("0.0.0.0") : host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (const int rc = ::getaddrinfo(name.constData(), service.constData(), &hints, &found)) {
        error = QStringLiteral("%1: %2").arg(QString::fromUtf8(name), QString::fromUtf8(::gai_strerror(rc)));
        return -1;
    }
    // This message stands when the address list yields no socket; each failed attempt replaces it,
    // so the last reason is reported.
    error = QStringLiteral("%1: no usable address").arg(QString::fromUtf8(name));
    int fd = -1;
    for (addrinfo *a = found; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = SystemErrorMessage();
            continue;
        }
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // A socket that binds but cannot listen is closed as well, and the next address is tried.
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0)
            break;
        error = SystemErrorMessage();
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    return fd;
}
