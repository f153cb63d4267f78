/*
 * Lists TCP or UDP sockets of one address family. It asks the kernel's sock_diag netlink interface
 * first, and falls back to parsing /proc/net/tcp, tcp6, udp or udp6. Both paths fill the same
 * TSocketEntry records; only the netlink path sets the interface and, for TCP, the counters. Each
 * reader appends to the caller's list only after a complete read, so a failed netlink attempt
 * leaves the list untouched for the fallback. SocketOwners maps socket inodes to pids through the
 * /proc/PID/fd links.
 */
#include "platform/SocketTable.h"

#include "platform/linux/PseudoFile.h"
#include "platform/linux/TextLines.h"

#include <QFile>
#include <QList>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Closes a descriptor when it goes out of scope.
struct TFd
{
    // Copying is deleted, so only one TFd closes a given descriptor.
    int fd = -1;
    explicit TFd(int f) : fd(f) {}
    ~TFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
};

QString ErrnoText(const char *what, int err)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(err)));
}

TSocketCounters CountersOf(const struct tcp_info &i)
{
    // The kernel keeps no count of data bytes received apart from the bytes it delivered in
    // order: both "in" byte counters are that one.
    return {quint64(i.tcpi_bytes_sent), quint64(i.tcpi_data_segs_out), quint64(i.tcpi_bytes_received),
            quint64(i.tcpi_data_segs_in), quint64(i.tcpi_segs_out), quint64(i.tcpi_segs_in),
            quint64(i.tcpi_bytes_acked), quint64(i.tcpi_bytes_received)};
}

bool ParseDiagMessage(const struct nlmsghdr *h, int family, bool tcp, QList<TSocketEntry> &out)
{
    // Too short for the diag header: the message is ignored.
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(struct inet_diag_msg)))
        return false;
    const auto *m = static_cast<const struct inet_diag_msg *>(NLMSG_DATA(h));
    TSocketEntry e;
    e.Family = family;
    e.Tcp = tcp;
    e.State = m->idiag_state;
    const int addrLen = family == 4 ? 4 : 16;
    // Addresses are copied as raw bytes in network order, 4 bytes for IPv4 and 16 for IPv6.
    e.LocalAddress = QByteArray(reinterpret_cast<const char *>(m->id.idiag_src), addrLen);
    e.RemoteAddress = QByteArray(reinterpret_cast<const char *>(m->id.idiag_dst), addrLen);
    // Ports arrive in network order and are converted to host order.
    e.LocalPort = ntohs(m->id.idiag_sport);
    e.RemotePort = ntohs(m->id.idiag_dport);
    e.Interface = m->id.idiag_if;
    e.Inode = m->idiag_inode;

    int rest = int(h->nlmsg_len) - int(NLMSG_LENGTH(sizeof(*m)));
    const struct rtattr *a = reinterpret_cast<const struct rtattr *>(reinterpret_cast<const char *>(m) + NLMSG_ALIGN(sizeof(*m)));
    for (; RTA_OK(a, rest); a = RTA_NEXT(a, rest)) {
        // Only TCP sockets get counters, from the tcp_info attribute requested with
        // INET_DIAG_INFO.
        if (a->rta_type == INET_DIAG_INFO && tcp) {
            // Older kernels send a shorter record: what they leave out stays 0.
            struct tcp_info info;
            std::memset(&info, 0, sizeof info);
            // At most sizeof(tcp_info) bytes are copied, so a longer record from a newer kernel is
            // cut.
            std::memcpy(&info, RTA_DATA(a), qMin<size_t>(RTA_PAYLOAD(a), sizeof info));
            e.Counters = CountersOf(info);
        }
    }
    out.append(std::move(e));
    return true;
}

bool ParseHexAddress(QByteArrayView hex, int family, QByteArray &out)
{
    const int words = family == 4 ? 1 : 4;
    if (hex.size() != words * 8)
        return false;
    out.resize(words * 4);
    for (int w = 0; w < words; ++w) {
        bool ok = false;
        // Each 32-bit word is printed as a number in the machine's byte order.
        const quint32 v = QByteArray(hex.sliced(w * 8, 8).data(), 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        // Copying the word in native order restores the network byte order. On a little-endian
        // machine "0100007F" parses to 0x0100007F and is stored as bytes 7F 00 00 01, that is
        // 127.0.0.1.
        std::memcpy(out.data() + w * 4, &v, 4);
    }
    return true;
}

bool ParseHexEndpoint(QByteArrayView text, int family, QByteArray &addr, quint16 &port)
{
    const qsizetype colon = text.indexOf(':');
    if (colon < 0 || !ParseHexAddress(text.first(colon), family, addr))
        return false;
    bool ok = false;
    // The port is hexadecimal: "0050" is 80. A value above 0xffff is rejected.
    const uint p = text.sliced(colon + 1).toByteArray().toUInt(&ok, 16);
    port = quint16(p);
    return ok && p <= 0xffff;
}

} // namespace

bool ReadSocketsDiag(int family, bool tcp, QList<TSocketEntry> &out, QString *error)
{
    TFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (fd.fd < 0) {
        if (error)
            *error = ErrnoText("netlink socket", errno);
        return false;
    }
    struct
    {
        struct nlmsghdr nlh;
        struct inet_diag_req_v2 req;
    } request;
    std::memset(&request, 0, sizeof request);
    request.nlh.nlmsg_len = sizeof request;
    request.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.nlh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.nlh.nlmsg_seq = 1;
    request.req.sdiag_family = family == 4 ? AF_INET : AF_INET6;
    request.req.sdiag_protocol = tcp ? IPPROTO_TCP : IPPROTO_UDP;
    // All bits set asks for sockets in every state.
    request.req.idiag_states = ~0u;
    if (tcp)
        request.req.idiag_ext = 1 << (INET_DIAG_INFO - 1);

    struct sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    // A zeroed netlink address sends the request to the kernel.
    if (::sendto(fd.fd, &request, sizeof request, 0, reinterpret_cast<struct sockaddr *>(&kernel), sizeof kernel) < 0) {
        if (error)
            *error = ErrnoText("sock_diag request", errno);
        return false;
    }

    QList<TSocketEntry> sockets;
    // One 64 KiB buffer per thread keeps it off the stack and unshared between threads.
    alignas(struct nlmsghdr) static thread_local char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::recv(fd.fd, buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = ErrnoText("sock_diag answer", errno);
            return false;
        }
        // A zero-length read before NLMSG_DONE counts as a broken dump.
        if (n == 0) {
            if (error)
                *error = QStringLiteral("sock_diag answer: the dump ended early");
            return false;
        }
        int len = int(n);
        for (const struct nlmsghdr *h = reinterpret_cast<const struct nlmsghdr *>(buf); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                // Entries reach the caller only when the dump is complete.
                out.append(sockets);
                return true;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                const auto *e = static_cast<const struct nlmsgerr *>(NLMSG_DATA(h));
                if (error)
                    *error = ErrnoText("sock_diag", h->nlmsg_len >= NLMSG_LENGTH(sizeof *e) ? -e->error : EPROTO);
                return false;
            }
            if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY)
                ParseDiagMessage(h, family, tcp, sockets);
        }
    }
}

bool ParseProcNetSockets(const QByteArray &text, int family, bool tcp, QList<TSocketEntry> &out)
{
    bool header = true;
    for (QByteArrayView line : TTextLines(text)) {
        // The first line is the column header.
        if (header) {
            header = false;
            continue;
        }
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        const QList<QByteArray> f = line.toByteArray().simplified().split(' ');
        // A line with fewer than 10 fields fails the whole table.
        if (f.size() < 10)
            return false;
        TSocketEntry e;
        e.Family = family;
        e.Tcp = tcp;
        bool ok = false;
        // The state is hexadecimal.
        e.State = f.at(3).toInt(&ok, 16);
        if (!ok || !ParseHexEndpoint(f.at(1), family, e.LocalAddress, e.LocalPort) ||
            !ParseHexEndpoint(f.at(2), family, e.RemoteAddress, e.RemotePort))
            return false;
        // The inode, field 9, is decimal.
        e.Inode = f.at(9).toULongLong(&ok);
        if (!ok)
            return false;
        out.append(std::move(e));
    }
    return true;
}

bool ReadSocketsProc(int family, bool tcp, QList<TSocketEntry> &out, const QString &root, QString *error)
{
    // For example, TCP over IPv6 reads /proc/net/tcp6.
    const QString name = QStringLiteral("/proc/net/%1%2").arg(tcp ? QStringLiteral("tcp") : QStringLiteral("udp"),
                                                             family == 6 ? QStringLiteral("6") : QString());
    QByteArray text;
    // A busy machine's tables run to many megabytes.
    if (!ReadPseudoFile(RootedPath(root, name), text, error, qsizetype(256) << 20))
        return false;
    QList<TSocketEntry> sockets;
    if (!ParseProcNetSockets(text, family, tcp, sockets)) {
        if (error)
            *error = name + QStringLiteral(": unexpected line");
        return false;
    }
    // Appended only after every line parsed.
    out.append(sockets);
    return true;
}

bool ReadSockets(int family, bool tcp, QList<TSocketEntry> &out, QString *error)
{
    QString diagError;
    if (ReadSocketsDiag(family, tcp, out, &diagError))
        return true;
    QString procError;
    // The fallback always reads the live system's tables under "/".
    if (ReadSocketsProc(family, tcp, out, QStringLiteral("/"), &procError))
        return true;
    if (error)
        *error = diagError + QStringLiteral("; ") + procError;
    return false;
}

QHash<quint64, qint64> SocketOwners(const QList<qint64> &pids, const QString &root)
{
    QHash<quint64, qint64> owners;
    const QByteArray proc = QFile::encodeName(RootedPath(root, "/proc"));
    TFd procFd(::open(proc.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (procFd.fd < 0)
        return owners;
    char path[64];
    char link[64];
    for (qint64 pid : pids) {
        // The path is relative to the /proc handle, for example "1234/fd".
        std::snprintf(path, sizeof path, "%lld/fd", static_cast<long long>(pid));
        const int dfd = ::openat(procFd.fd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Folders that cannot be opened, such as those of other users' processes, are skipped.
        if (dfd < 0)
            continue;
        DIR *d = ::fdopendir(dfd);
        if (!d) {
            ::close(dfd);
            continue;
        }
        while (const struct dirent *ent = ::readdir(d)) {
            // Skips "." and ".." (descriptor entries are numbers).
            if (ent->d_name[0] == '.')
                continue;
            const ssize_t n = ::readlinkat(dfd, ent->d_name, link, sizeof link - 1);
            // A socket link reads "socket:[INODE]". It needs the 8-byte prefix plus at least one
            // more character.
            if (n < 9 || std::memcmp(link, "socket:[", 8) != 0)
                continue;
            link[n] = 0;
            const quint64 inode = std::strtoull(link + 8, nullptr, 10);
            // Inode 0 is skipped. A socket shared by several processes keeps the first pid in the
            // order given.
            if (inode != 0 && !owners.contains(inode))
                owners.insert(inode, pid);
        }
        ::closedir(d);
    }
    return owners;
}
