#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// Traffic counters of one TCP connection, in this order: data bytes out, data segments out,
// data bytes in, data segments in, segments out, segments in, bytes acknowledged, bytes
// received.
using TSocketCounters = std::array<quint64, 8>;

// The kernel's TCP states (include/net/tcp_states.h); UDP sockets are 1 when connected and 7
// otherwise.
enum TLinuxTcpState : int {
    ltsEstablished = 1,
    ltsSynSent = 2,
    ltsSynRecv = 3,
    ltsFinWait1 = 4,
    ltsFinWait2 = 5,
    ltsTimeWait = 6,
    ltsClose = 7,
    ltsCloseWait = 8,
    ltsLastAck = 9,
    ltsListen = 10,
    ltsClosing = 11,
    ltsNewSynRecv = 12,
};

// One TCP or UDP socket of the caller's network namespace.
struct TSocketEntry
{
    int Family = 4;            // 4 or 6
    bool Tcp = true;
    int State = 0;             // TLinuxTcpState
    QByteArray LocalAddress;   // 4 or 16 bytes, network order
    quint16 LocalPort = 0;
    QByteArray RemoteAddress;
    quint16 RemotePort = 0;
    quint32 Interface = 0;     // the device a socket is bound to, 0 for none
    quint64 Inode = 0;         // 0 for sockets without a file (time-wait, requests)
    std::optional<TSocketCounters> Counters; // TCP only, when the kernel told them
};

// Reads the sockets of one family (4 or 6) and protocol through NETLINK_SOCK_DIAG, with each TCP
// socket's counters (tcp_info) in the same message. False when the kernel does not answer
// (no socket monitoring for that protocol); `error` says why.
bool ReadSocketsDiag(int family, bool tcp, QList<TSocketEntry> &out, QString *error = nullptr);

// The same from <root>/proc/net/{tcp,udp,tcp6,udp6}, without counters.
bool ReadSocketsProc(int family, bool tcp, QList<TSocketEntry> &out, const QString &root = QStringLiteral("/"),
                     QString *error = nullptr);
// Parses the text of one of those files.
bool ParseProcNetSockets(const QByteArray &text, int family, bool tcp, QList<TSocketEntry> &out);

// Sockets of the live system: netlink first, the /proc tables when it does not answer.
bool ReadSockets(int family, bool tcp, QList<TSocketEntry> &out, QString *error = nullptr);

// The process owning each socket inode: one walk over the descriptors of `pids` (ascending),
// the lowest pid winning when processes share a socket. Processes whose descriptors cannot
// be read own nothing.
QHash<quint64, qint64> SocketOwners(const QList<qint64> &pids, const QString &root = QStringLiteral("/"));
