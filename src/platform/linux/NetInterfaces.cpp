/*
 * Lists network interfaces by querying the kernel over an rtnetlink socket, then adds facts read
 * from sysfs. TNetInterfaceReader::Read dumps all links into TNetAdapter records through ParseLink
 * and sorts them by index. For ReadAdapters it then dumps the IPv4 and IPv6 addresses, and
 * ParseAddress attaches each one to the adapter with the same index, so links must be read before
 * addresses. All dumps share one TNetlinkSocket, each with its own sequence number. The free
 * functions map kernel hardware types and operational states to the IANA numbers that the adapter
 * accessors return.
 */
#include "platform/NetInterfaces.h"

#include "core/Logging.h"
#include "core/SystemError.h"
#include "platform/linux/PseudoFile.h"

#include <QFileInfo>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

bool TNetAddress::Temporary() const
{
    // For IPv4 the same bit marks a secondary address.
    return Family == AF_INET6 && (Flags & IFA_F_TEMPORARY);
}

// Either the hardware type or the interface flag is enough to mark loopback.
bool TNetAdapter::IsLoopback() const
{
    return ArpType == ARPHRD_LOOPBACK || (Flags & IFF_LOOPBACK);
}

quint32 TNetAdapter::IanaType() const
{
    return IanaTypeFromArp(ArpType, Wireless);
}

quint32 TNetAdapter::IanaOperStatus() const
{
    return IanaOperStatusFromKernel(OperState, Flags);
}

quint32 IanaTypeFromArp(quint16 arpType, bool wireless)
{
    // IANA ifType numbers (the IANAifType-MIB) for the hardware types of the kernel.
    switch (arpType) {
    case ARPHRD_ETHER:
        // Wi-Fi devices present themselves as Ethernet to the stack; sysfs tells them apart.
        return wireless ? 71 : 6; // ieee80211 : ethernetCsmacd
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
        return 71; // ieee80211
    case ARPHRD_LOOPBACK:
        return 24; // softwareLoopback
    case ARPHRD_PPP:
        return 23; // ppp
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP:
        return 28; // slip
    case ARPHRD_IEEE1394:
        return 144; // ieee1394
    case ARPHRD_INFINIBAND:
        return 199; // infiniband
    case ARPHRD_ATM:
        return 37; // atm
    case ARPHRD_FDDI:
        return 15; // fddi
    case ARPHRD_IEEE802_TR:
        return 9; // iso88025TokenRing
    case ARPHRD_X25:
        return 5; // rfc877x25
    case ARPHRD_HDLC:
        return 118; // hdlc
    case ARPHRD_IEEE802154:
        return 259; // ieee802154
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_IP6GRE:
    case ARPHRD_NONE: // tun, WireGuard: layer-3 tunnels without hardware
        return 131; // tunnel
    // Any hardware type not listed here maps to other (1).
    default:
        return 1; // other
    }
}

quint32 IanaOperStatusFromKernel(quint8 operState, quint32 flags)
{
    // IF-MIB ifOperStatus: up(1) down(2) testing(3) unknown(4) dormant(5) notPresent(6)
    // lowerLayerDown(7); the kernel keeps the RFC 2863 states in its own numbering.
    switch (operState) {
    case IF_OPER_UP:
        return 1;
    case IF_OPER_DOWN:
        return 2;
    case IF_OPER_TESTING:
        return 3;
    case IF_OPER_DORMANT:
        return 5;
    case IF_OPER_NOTPRESENT:
        return 6;
    case IF_OPER_LOWERLAYERDOWN:
        return 7;
    case IF_OPER_UNKNOWN:
    default:
        // Loopback, dummy and tunnel drivers never report carrier and stay "unknown" while
        // they carry traffic: an interface that is administratively up with its lower
        // layer up is up, one that is administratively down is down.
        if ((flags & IFF_UP) && (flags & IFF_LOWER_UP))
            return 1;
        if (!(flags & IFF_UP))
            return 2;
        // Administratively up with the lower layer down and no known state: reported as unknown.
        return 4;
    }
}

namespace {

// Owns one NETLINK_ROUTE socket. A failed creation leaves m_fd at -1 and ok() false.
class TNetlinkSocket
{
public:
    TNetlinkSocket() { m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE); }
    ~TNetlinkSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

    // Sends one dump request and hands every answer message to `onMessage`.
    template <typename Fn>
    bool Dump(quint16 type, quint8 family, quint32 seq, QString &error, Fn onMessage)
    {
        // The request is a netlink header followed by an rtgenmsg that carries only the address
        // family; NLM_F_DUMP asks for every object of the type.
        struct
        {
            nlmsghdr nh;
            rtgenmsg g;
        } req{};
        req.nh.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
        req.nh.nlmsg_type = type;
        req.nh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        req.nh.nlmsg_seq = seq;
        req.g.rtgen_family = family;
        // A zeroed sockaddr_nl, whose pid is 0, addresses the kernel.
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(m_fd, &req, req.nh.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0) {
            error = SystemErrorMessage();
            return false;
        }
        // Each recv returns one datagram that may hold several messages, so reading continues
        // until NLMSG_DONE arrives for this sequence. alignas lets the buffer be cast to nlmsghdr.
        alignas(nlmsghdr) char buf[32768];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                error = SystemErrorMessage();
                return false;
            }
            if (n == 0) {
                error = QStringLiteral("netlink closed");
                return false;
            }
            int len = int(n);
            // NLMSG_OK and NLMSG_NEXT walk the messages and decrease len, stopping at a truncated
            // tail.
            for (auto *nh = reinterpret_cast<nlmsghdr *>(buf); NLMSG_OK(nh, len); nh = NLMSG_NEXT(nh, len)) {
                // Replies to other sequences, such as leftovers from an earlier dump on this
                // socket, are ignored.
                if (nh->nlmsg_seq != seq)
                    continue;
                if (nh->nlmsg_type == NLMSG_DONE)
                    return true;
                if (nh->nlmsg_type == NLMSG_ERROR) {
                    const auto *e = static_cast<const nlmsgerr *>(NLMSG_DATA(nh));
                    // An error message with code 0 is an acknowledgement and is skipped. The
                    // kernel sends negative errno values, hence the sign flip.
                    if (nh->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && e->error != 0) {
                        error = SystemErrorMessage(-e->error);
                        return false;
                    }
                    continue;
                }
                onMessage(nh);
            }
        }
    }

private:
    int m_fd = -1;
};

// strnlen stops at the first NUL or at the end of the payload, whichever comes first.
QString AttrText(const rtattr *a)
{
    const char *p = static_cast<const char *>(RTA_DATA(a));
    const int len = int(RTA_PAYLOAD(a));
    return QString::fromUtf8(p, int(strnlen(p, size_t(len))));
}

// Builds one TNetAdapter from an RTM_NEWLINK message and appends it; other message types and short
// messages are ignored.
void ParseLink(const nlmsghdr *nh, QList<TNetAdapter> &out)
{
    if (nh->nlmsg_type != RTM_NEWLINK || nh->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
        return;
    const auto *ifi = static_cast<const ifinfomsg *>(NLMSG_DATA(nh));
    TNetAdapter a;
    a.Index = ifi->ifi_index;
    a.ArpType = ifi->ifi_type;
    a.Flags = ifi->ifi_flags;
    std::optional<TNetCounters> stats32;
    // The attributes follow the ifinfomsg header, and len holds the bytes left for RTA_OK and
    // RTA_NEXT to walk.
    int len = int(nh->nlmsg_len - NLMSG_LENGTH(sizeof(ifinfomsg)));
    for (auto *rta = IFLA_RTA(ifi); RTA_OK(rta, len); rta = RTA_NEXT(rta, len)) {
        switch (rta->rta_type) {
        case IFLA_IFNAME:
            a.Name = AttrText(rta);
            break;
        case IFLA_IFALIAS:
            a.Alias = AttrText(rta);
            break;
        case IFLA_MTU:
            // memcpy reads the payload without relying on its alignment.
            if (RTA_PAYLOAD(rta) >= sizeof(quint32))
                std::memcpy(&a.Mtu, RTA_DATA(rta), sizeof(quint32));
            break;
        case IFLA_OPERSTATE:
            if (RTA_PAYLOAD(rta) >= 1)
                a.OperState = *static_cast<const quint8 *>(RTA_DATA(rta));
            break;
        case IFLA_STATS64:
            if (RTA_PAYLOAD(rta) >= sizeof(rtnl_link_stats64)) {
                rtnl_link_stats64 st;
                std::memcpy(&st, RTA_DATA(rta), sizeof st);
                a.Counters = TNetCounters{st.rx_bytes, st.tx_bytes, st.rx_packets, st.tx_packets,
                                          st.rx_errors, st.tx_errors, st.rx_dropped, st.tx_dropped};
            }
            break;
        case IFLA_STATS:
            // The 32-bit copy, for a kernel that sends no 64-bit one.
            if (!a.Counters && RTA_PAYLOAD(rta) >= sizeof(rtnl_link_stats)) {
                rtnl_link_stats st;
                std::memcpy(&st, RTA_DATA(rta), sizeof st);
                stats32 = TNetCounters{st.rx_bytes, st.tx_bytes, st.rx_packets, st.tx_packets,
                                       st.rx_errors, st.tx_errors, st.rx_dropped, st.tx_dropped};
            }
            break;
        case IFLA_ADDRESS:
            a.HwAddress = QByteArray(static_cast<const char *>(RTA_DATA(rta)), int(RTA_PAYLOAD(rta)));
            break;
        // IFLA_LINKINFO holds nested attributes; only IFLA_INFO_KIND is kept, as Kind.
        case IFLA_LINKINFO: {
            int inner = int(RTA_PAYLOAD(rta));
            for (auto *li = static_cast<rtattr *>(RTA_DATA(rta)); RTA_OK(li, inner); li = RTA_NEXT(li, inner)) {
                if (li->rta_type == IFLA_INFO_KIND)
                    a.Kind = AttrText(li);
            }
            break;
        }
        default:
            break;
        }
    }
    // The 64-bit counters win whatever order the attributes arrive in; the 32-bit ones are used
    // only when no IFLA_STATS64 was seen.
    if (!a.Counters)
        a.Counters = stats32;
    out.append(a);
}

// Attaches one IPv4 or IPv6 address from an RTM_NEWADDR message to the adapter with the matching
// index. Addresses of other families, or of adapters not in the list, are dropped.
void ParseAddress(const nlmsghdr *nh, QList<TNetAdapter> &adapters)
{
    if (nh->nlmsg_type != RTM_NEWADDR || nh->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
        return;
    const auto *ifa = static_cast<const ifaddrmsg *>(NLMSG_DATA(nh));
    if (ifa->ifa_family != AF_INET && ifa->ifa_family != AF_INET6)
        return;
    TNetAddress addr;
    addr.Family = ifa->ifa_family;
    addr.Prefix = ifa->ifa_prefixlen;
    addr.Flags = ifa->ifa_flags;
    const void *address = nullptr;
    const void *local = nullptr;
    int len = int(nh->nlmsg_len - NLMSG_LENGTH(sizeof(ifaddrmsg)));
    // Address payloads must hold 4 bytes for IPv4 or 16 for IPv6; shorter ones are ignored.
    const size_t want = ifa->ifa_family == AF_INET ? 4 : 16;
    for (auto *rta = IFA_RTA(ifa); RTA_OK(rta, len); rta = RTA_NEXT(rta, len)) {
        switch (rta->rta_type) {
        case IFA_ADDRESS:
            if (RTA_PAYLOAD(rta) >= want)
                address = RTA_DATA(rta);
            break;
        case IFA_LOCAL:
            if (RTA_PAYLOAD(rta) >= want)
                local = RTA_DATA(rta);
            break;
        // IFA_FLAGS carries the full 32-bit flags and replaces the 8-bit ifa_flags copied from the
        // header.
        case IFA_FLAGS:
            if (RTA_PAYLOAD(rta) >= sizeof(quint32))
                std::memcpy(&addr.Flags, RTA_DATA(rta), sizeof(quint32));
            break;
        case IFA_CACHEINFO:
            if (RTA_PAYLOAD(rta) >= sizeof(ifa_cacheinfo)) {
                ifa_cacheinfo ci;
                std::memcpy(&ci, RTA_DATA(rta), sizeof ci);
                addr.ValidLifetime = ci.ifa_valid;
                addr.PreferredLifetime = ci.ifa_prefered;
            }
            break;
        default:
            break;
        }
    }
    // On point-to-point links IFA_ADDRESS is the peer; IFA_LOCAL is always our own.
    const void *own = local ? local : address;
    if (!own)
        return;
    char text[INET6_ADDRSTRLEN] = {0};
    if (!::inet_ntop(ifa->ifa_family, own, text, sizeof text))
        return;
    addr.Address = QString::fromLatin1(text);
    // A linear search over the adapters already filled by the link dump; the first match takes the
    // address.
    for (TNetAdapter &a : adapters) {
        if (a.Index == int(ifa->ifa_index)) {
            a.Addresses.append(addr);
            return;
        }
    }
}

} // namespace

// An empty root means the live system's root.
TNetInterfaceReader::TNetInterfaceReader(const QString &root)
    : m_root(root.isEmpty() ? QStringLiteral("/") : root)
{
}

// Reads /sys/class/net/<name> under the root for the link speed, whether the device is wireless,
// and whether it is physical (has a device link). It also takes the driver name from the driver
// symlink.
void TNetInterfaceReader::AddSysfsFacts(TNetAdapter &a) const
{
    const QString dir = RootedPath(m_root, QStringLiteral("/sys/class/net/") + a.Name);
    if (const std::optional<QString> line = ReadFirstLine(dir + QStringLiteral("/speed"))) {
        bool ok = false;
        const qint64 mbps = line->toLongLong(&ok);
        // Drivers without a link report -1 or refuse the read.
        if (ok && mbps > 0)
            a.SpeedBitsPerSec = quint64(mbps) * 1000000ull;
    }
    a.Wireless = QFileInfo::exists(dir + QStringLiteral("/wireless")) || QFileInfo::exists(dir + QStringLiteral("/phy80211"));
    a.Physical = QFileInfo::exists(dir + QStringLiteral("/device"));
    const QFileInfo driver(dir + QStringLiteral("/device/driver"));
    // The driver name is the last path component of the symlink's target.
    if (driver.isSymLink())
        a.Driver = QFileInfo(driver.symLinkTarget()).fileName();
}

bool TNetInterfaceReader::ReadAdapters(QList<TNetAdapter> &adapters, QString *error) const
{
    return Read(adapters, true, error);
}

bool TNetInterfaceReader::ReadLinks(QList<TNetAdapter> &adapters, QString *error) const
{
    return Read(adapters, false, error);
}

// Clears the output first; after a failed address dump it still holds the links read before the
// error.
bool TNetInterfaceReader::Read(QList<TNetAdapter> &adapters, bool withAddresses, QString *error) const
{
    adapters.clear();
    QString why;
    // The log gets the prefixed text, while the caller gets only why, without the "links: " or
    // "addresses: " prefix.
    const auto fail = [&](const QString &text) {
        WriteLog(QStringLiteral("TNetInterfaceReader.ReadAdapters"), text, logError);
        if (error)
            *error = why;
        return false;
    };
    TNetlinkSocket nl;
    if (!nl.ok()) {
        why = SystemErrorMessage();
        return fail(why);
    }
    if (!nl.Dump(RTM_GETLINK, AF_UNSPEC, 1, why, [&](const nlmsghdr *nh) { ParseLink(nh, adapters); }))
        return fail(QStringLiteral("links: ") + why);
    // Sorting by index gives an order that does not depend on the dump.
    std::sort(adapters.begin(), adapters.end(), [](const TNetAdapter &a, const TNetAdapter &b) { return a.Index < b.Index; });
    // IPv4 first, then IPv6: two dumps keep each family in the kernel's order.
    for (quint8 family : {quint8(AF_INET), quint8(AF_INET6)}) {
        if (!withAddresses)
            break;
        // The sequence numbers differ per dump (1, then 2 plus the family: 4 and 12 on Linux), so
        // replies of one dump are never taken for another's.
        if (!nl.Dump(RTM_GETADDR, family, 2 + family, why, [&](const nlmsghdr *nh) { ParseAddress(nh, adapters); }))
            return fail(QStringLiteral("addresses: ") + why);
    }
    // The sysfs facts come last, once every adapter has its name.
    for (TNetAdapter &a : adapters)
        AddSysfsFacts(a);
    return true;
}
