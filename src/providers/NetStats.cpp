/*
 * Lists the machine's TCP and UDP endpoints for NETSTATS items. Collect reads the item's options
 * and asks the socket source (ReadOwnedSockets for the live system) for sockets tagged with their
 * owner's pid and name. Under m_lock it feeds each owned socket to Take, which finds or creates
 * the endpoint, and with group-by-pid the process group, then updates its counters. Report writes
 * one row per filtered endpoint or per active group. Cleanup then drops entries untouched for
 * longer than LingerMs and rebuilds the index maps, because those maps store list positions.
 */
#include "providers/NetStats.h"

#include "core/Filter.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/Ticks.h"
#include "platform/ProcessInfo.h"
#include "providers/ProcessTable.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <tuple>

namespace {

// Rotates left by k; every caller passes k between 4 and 25, which keeps both shifts below 32.
inline quint32 Rot(quint32 x, int k) { return (x << k) | (x >> (32 - k)); }

// Scrambles the three words after each 12-byte block; changing any shift or step changes every
// endpoint uid.
inline void Mix(quint32 &a, quint32 &b, quint32 &c)
{
    a -= c; a ^= Rot(c, 4); c += b;
    b -= a; b ^= Rot(a, 6); a += c;
    c -= b; c ^= Rot(b, 8); b += a;
    a -= c; a ^= Rot(c, 16); c += b;
    b -= a; b ^= Rot(a, 19); a += c;
    c -= b; c ^= Rot(b, 4); b += a;
}

// The last mixing of the three words before c is returned as the hash.
inline void Final(quint32 &a, quint32 &b, quint32 &c)
{
    c ^= b; c -= Rot(b, 14);
    a ^= c; a -= Rot(c, 11);
    b ^= a; b -= Rot(a, 25);
    c ^= b; c -= Rot(b, 16);
    a ^= c; a -= Rot(c, 4);
    b ^= a; b -= Rot(a, 14);
    c ^= b; c -= Rot(b, 24);
}

bool IsWildcard(const QByteArray &address)
{
    return std::all_of(address.cbegin(), address.cend(), [](char c) { return c == 0; });
}

// The 27 column titles in row order: eleven descriptive columns, then eight counter columns and
// eight per-second columns. Report's rows must follow exactly this order.
QStringList ValueNames()
{
    return {QStringLiteral("state"), QStringLiteral("ipv"), QStringLiteral("prot"), QStringLiteral("laddr"),
            QStringLiteral("lport"), QStringLiteral("raddr"), QStringLiteral("rport"), QStringLiteral("laddrf"),
            QStringLiteral("raddrf"), QStringLiteral("pid"), QStringLiteral("module"),
            QStringLiteral("databytesout"), QStringLiteral("datasegsout"), QStringLiteral("databytesin"),
            QStringLiteral("datasegsin"), QStringLiteral("segsout"), QStringLiteral("segsin"),
            QStringLiteral("thrubytesacked"), QStringLiteral("thrubytesrcvd"),
            QStringLiteral("databytesoutpersec"), QStringLiteral("datasegsoutpersec"),
            QStringLiteral("databytesinpersec"), QStringLiteral("datasegsinpersec"), QStringLiteral("segsoutpersec"),
            QStringLiteral("segsinpersec"), QStringLiteral("thrubytesackedpersec"), QStringLiteral("thrubytesrcvdpersec")};
}

// Appends each counter in array order as an unsigned value.
void AppendCounters(TVarArray &row, const TSocketCounters &c)
{
    for (quint64 v : c)
        row.append(Variant(static_cast<unsigned long long>(v)));
}

// Where a table stands in the reading order.
int TableOrder(const TSocketEntry &s) { return (s.Family == 6 ? 2 : 0) + (s.Tcp ? 0 : 1); }

} // namespace

// Adds the bytes into a, b and c in 12-byte blocks, read little-endian whatever the host order,
// and mixes after each block. The loop runs only while more than 12 bytes remain, so a final full
// block of 12 goes through the switch and Final instead of Mix. The seed folds in the length and
// `initial`. A length of 0 returns the seeded c without the final mixing.
quint32 HashLittle(const void *data, size_t length, quint32 initial)
{
    const auto *k = static_cast<const quint8 *>(data);
    quint32 a, b, c;
    a = b = c = 0xdeadbeef + quint32(length) + initial;
    while (length > 12) {
        a += k[0] + (quint32(k[1]) << 8) + (quint32(k[2]) << 16) + (quint32(k[3]) << 24);
        b += k[4] + (quint32(k[5]) << 8) + (quint32(k[6]) << 16) + (quint32(k[7]) << 24);
        c += k[8] + (quint32(k[9]) << 8) + (quint32(k[10]) << 16) + (quint32(k[11]) << 24);
        Mix(a, b, c);
        length -= 12;
        k += 12;
    }
    switch (length) {
    case 12: c += quint32(k[11]) << 24; [[fallthrough]];
    case 11: c += quint32(k[10]) << 16; [[fallthrough]];
    case 10: c += quint32(k[9]) << 8; [[fallthrough]];
    case 9: c += k[8]; [[fallthrough]];
    case 8: b += quint32(k[7]) << 24; [[fallthrough]];
    case 7: b += quint32(k[6]) << 16; [[fallthrough]];
    case 6: b += quint32(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += quint32(k[3]) << 24; [[fallthrough]];
    case 3: a += quint32(k[2]) << 16; [[fallthrough]];
    case 2: a += quint32(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    case 0: return c;
    }
    Final(a, b, c);
    return c;
}

quint32 EndpointKeyHash(const QString &key)
{
    // The UTF-16 code units little-endian, whatever the machine's order.
    QByteArray bytes;
    bytes.reserve(key.size() * 2);
    for (QChar ch : key) {
        bytes.append(char(ch.unicode() & 0xff));
        bytes.append(char(ch.unicode() >> 8));
    }
    // The initial value is 0, so the uid depends only on the key text.
    return HashLittle(bytes.constData(), size_t(bytes.size()), 0);
}

// Both SYN_RECV states give 4; any other number gives 0.
quint32 EndpointState(int linuxTcpState)
{
    switch (linuxTcpState) {
    case ltsEstablished: return 5;
    case ltsSynSent: return 3;
    case ltsSynRecv:
    case ltsNewSynRecv: return 4;
    case ltsFinWait1: return 6;
    case ltsFinWait2: return 7;
    case ltsTimeWait: return 11;
    case ltsClose: return 1;
    case ltsCloseWait: return 8;
    case ltsLastAck: return 10;
    case ltsListen: return 2;
    case ltsClosing: return 9;
    default: return 0;
    }
}

QString SocketAddressText(const QByteArray &address)
{
    // The buffer starts zeroed, so an address that is neither 4 nor 16 bytes long gives an empty
    // string.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.size() == 4)
        ::inet_ntop(AF_INET, address.constData(), text, sizeof text);
    else if (address.size() == 16)
        ::inet_ntop(AF_INET6, address.constData(), text, sizeof text);
    return QString::fromLatin1(text);
}

QString SocketEndpointText(const QByteArray &address, quint16 port, quint32 scope)
{
    if (address.size() == 4)
        return SocketAddressText(address) + QLatin1Char(':') + QString::number(port);
    // IPv6 is bracketed so the port's colon cannot be read as part of the address; fe80::1 with
    // scope 2 and port 443 gives "[fe80::1%2]:443".
    QString text = QLatin1Char('[') + SocketAddressText(address);
    if (scope != 0)
        text += QLatin1Char('%') + QString::number(scope);
    return text + QStringLiteral("]:") + QString::number(port);
}

// Reads each requested table, IPv4 before IPv6 and TCP before UDP. On the first table that fails
// it returns false and appends nothing to `out`. Owners come from SocketOwners over the pids in
// the process snapshot. Each name comes from the snapshot, else from GetProcessName, else from
// that call's error text, and is cached per pid, so a process with many sockets is looked up once.
bool ReadOwnedSockets(const TSocketTables &tables, QList<TOwnedSocket> &out, QString *error)
{
    QList<TSocketEntry> sockets;
    for (int family : {4, 6}) {
        if ((family == 4 && !tables.Ipv4) || (family == 6 && !tables.Ipv6))
            continue;
        for (bool tcp : {true, false}) {
            if ((tcp && !tables.Tcp) || (!tcp && !tables.Udp))
                continue;
            if (!ReadSockets(family, tcp, sockets, error))
                return false;
        }
    }
    const std::shared_ptr<const TProcessSnapshot> snapshot = ProcessTable().Take(pfName);
    QList<qint64> pids;
    pids.reserve(snapshot->Processes.size());
    for (const TProcessSample &p : snapshot->Processes)
        pids.append(p.Key.Pid);
    const QHash<quint64, qint64> owners = SocketOwners(pids);

    out.reserve(out.size() + sockets.size());
    QHash<qint64, QString> names;
    for (const TSocketEntry &s : std::as_const(sockets)) {
        TOwnedSocket o;
        o.Socket = s;
        // A socket with inode 0 is never looked up. Such sockets, and those whose inode has no
        // known owner, keep pid 0, and Collect skips them.
        o.Pid = s.Inode != 0 ? owners.value(s.Inode, 0) : 0;
        if (o.Pid != 0) {
            auto known = names.constFind(o.Pid);
            if (known == names.cend()) {
                const TProcessSample *p = snapshot->FindPid(o.Pid);
                QString name = p ? p->Name : QString();
                if (name.isEmpty()) {
                    const TProcessName n = GetProcessName(o.Pid);
                    name = n.Name.isEmpty() ? n.Error : n.Name;
                }
                known = names.insert(o.Pid, name);
            }
            o.ProcessName = *known;
        }
        out.append(std::move(o));
    }
    return true;
}

// A first reading, or any counter below its last value, resets the start and last samples and
// reports a zero change. Otherwise the change is the difference from the last reading, and PerSec
// is the growth since the start over the whole seconds elapsed: 5000 bytes after 2500 ms gives 2 s
// and 2500 per second. Under one second, PerSec keeps its previous values.
void TNetStats::TEndpoint::AddSample(TSocketCounters &sample, quint64 now)
{
    bool restart = !Started;
    for (size_t i = 0; i < sample.size() && !restart; ++i)
        restart = sample[i] < LastSample[i];
    if (restart) {
        Started = true;
        StartTime = now;
        StartSample = sample;
        LastSample = sample;
        Diff = {};
        PerSec = {};
        sample = Diff;
        return;
    }
    for (size_t i = 0; i < sample.size(); ++i)
        Diff[i] = sample[i] - LastSample[i];
    LastSample = sample;
    // A clock earlier than StartTime counts as 0 seconds, which avoids an unsigned wrap.
    const quint64 s = now >= StartTime ? (now - StartTime) / 1000 : 0;
    if (s > 0) {
        for (size_t i = 0; i < sample.size(); ++i)
            PerSec[i] = (LastSample[i] - StartSample[i]) / s;
    }
    sample = Diff;
}

// Totals add up the changes from all of the process's endpoints. Per-second values are those
// totals divided by the whole seconds since the group's first reading.
void TNetStats::TGroup::AddSample(const TSocketCounters &sample, quint64 now)
{
    if (!Started) {
        Started = true;
        StartTime = now;
    }
    for (size_t i = 0; i < sample.size(); ++i)
        Total[i] += sample[i];
    const quint64 s = now >= StartTime ? (now - StartTime) / 1000 : 0;
    if (s > 0) {
        for (size_t i = 0; i < sample.size(); ++i)
            PerSec[i] = Total[i] / s;
    }
}

// Report leaves out groups whose per-second values are all 0, which includes every group less than
// a second old.
bool TNetStats::TGroup::AnyActivity() const
{
    return std::any_of(PerSec.cbegin(), PerSec.cend(), [](quint64 v) { return v != 0; });
}

// Without a clock, the millisecond TickCount64 is used.
TNetStats::TNetStats(TClock clock) : m_clock(clock ? std::move(clock) : TClock(TickCount64)) {}

qsizetype TNetStats::Endpoints() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_endpoints.size();
}

void TNetStats::Take(const TOwnedSocket &o, bool stats, bool groups, quint64 now)
{
    const TSocketEntry &s = o.Socket;
    const QString prot = s.Tcp ? QStringLiteral("tcp") : QStringLiteral("udp");
    // The interface index is given only for IPv6; IPv4 text never carries a scope.
    const QString localText = SocketEndpointText(s.LocalAddress, s.LocalPort, s.Family == 6 ? s.Interface : 0);
    const QString remoteText = s.Tcp ? SocketEndpointText(s.RemoteAddress, s.RemotePort, s.Family == 6 ? s.Interface : 0) : QString();
    const QString key = QString::number(o.Pid) + prot + localText + remoteText;

    auto at = m_endpointIndex.constFind(key);
    if (at == m_endpointIndex.cend()) {
        TEndpoint fresh;
        fresh.Uid = EndpointKeyHash(key);
        m_endpoints.append(std::move(fresh));
        // A new endpoint goes to the end of the list, and the index map records its position
        // there.
        at = m_endpointIndex.insert(key, m_endpoints.size() - 1);
    }
    TEndpoint &e = m_endpoints[*at];
    e.Pid = quint32(o.Pid);
    e.ProcessName = o.ProcessName;
    e.Ipv = s.Family;
    e.Prot = prot;
    e.LocalAddress = SocketAddressText(s.LocalAddress);
    e.LocalPort = s.LocalPort;
    e.LocalText = localText;
    e.RemoteText = remoteText;
    if (s.Tcp) {
        e.State = EndpointState(s.State);
        e.RemoteAddress = SocketAddressText(s.RemoteAddress);
        e.RemotePort = s.RemotePort;
    } else {
        // An endpoint bound to no particular address (0.0.0.0 or ::) listens.
        e.State = IsWildcard(s.LocalAddress) ? 2 : 5;
    }
    e.LastTouched = now;

    bool sampled = false;
    TSocketCounters change{};
    // Only established TCP endpoints are sampled, and only with "stats". Once a reading brings
    // counters, StatsEnabled stays set for the endpoint's lifetime. Without a sample, `change`
    // stays zero.
    if (s.Tcp && e.State == 5 && stats) {
        if (s.Counters)
            e.StatsEnabled = true;
        if (e.StatsEnabled && s.Counters) {
            change = *s.Counters;
            // AddSample turns `change` into the difference since the previous reading, and that
            // difference is what the group totals add.
            e.AddSample(change, now);
            sampled = true;
        }
    }

    if (groups) {
        auto g = m_groupIndex.constFind(e.Pid);
        if (g == m_groupIndex.cend()) {
            TGroup fresh;
            fresh.Pid = e.Pid;
            m_groups.append(std::move(fresh));
            g = m_groupIndex.insert(e.Pid, m_groups.size() - 1);
        }
        TGroup &group = m_groups[*g];
        group.ProcessName = o.ProcessName;
        group.LastTouched = now;
        // Only a reading taken now adds to the process's totals.
        if (sampled)
            group.AddSample(change, now);
    }
}

// Rows are appended in list order. Group rows leave the first nine columns null, then give pid,
// name, totals and per-second counters. Endpoint rows must pass the ipv test (0 means any), the
// protocol text, the state list and both filters; only a MatchFilter result of 1 keeps a row.
void TNetStats::Report(TConfigItem &item, int ipv, const QString &prot, const QString &states, bool groups) const
{
    const QString filterModule = OptionText(item, QStringLiteral("filter-module"));
    const QString filterLocal = OptionText(item, QStringLiteral("filter-local"));
    if (groups) {
        for (const TGroup &g : m_groups) {
            if (!g.AnyActivity())
                continue;
            TVarArray row;
            row.reserve(27);
            for (int i = 0; i < 9; ++i)
                row.append(Variant());
            row.append(Variant(g.Pid));
            row.append(Variant(g.ProcessName));
            AppendCounters(row, g.Total);
            AppendCounters(row, g.PerSec);
            SetDataArray(item.RawData.RawValues, row, true);
        }
        return;
    }
    for (const TEndpoint &e : m_endpoints) {
        // The state list is padded with spaces, so state 1 matches " 1 " but not " 11 ". The
        // protocol test is a substring test on the option text.
        if ((ipv != 0 && ipv != e.Ipv) || !prot.contains(e.Prot) ||
            !states.contains(QLatin1Char(' ') + QString::number(e.State) + QLatin1Char(' ')) ||
            MatchFilter(e.ProcessName, filterModule) != 1 || MatchFilter(e.LocalText, filterLocal) != 1)
            continue;
        TVarArray row;
        row.reserve(27);
        row << Variant(e.State) << Variant(qint32(e.Ipv)) << Variant(e.Prot) << Variant(e.LocalAddress)
            << Variant(quint32(e.LocalPort)) << Variant(e.Prot == QLatin1String("tcp") ? e.RemoteAddress : QString())
            << Variant(quint32(e.RemotePort)) << Variant(e.LocalText) << Variant(e.RemoteText) << Variant(e.Pid)
            << Variant(e.ProcessName);
        // Totals count from the endpoint's current baseline. For an endpoint never sampled, both
        // samples are zero and so is the total.
        TSocketCounters total{};
        for (size_t i = 0; i < total.size(); ++i)
            total[i] = e.LastSample[i] - e.StartSample[i];
        AppendCounters(row, total);
        AppendCounters(row, e.PerSec);
        SetDataArray(item.RawData.RawValues, row, true);
    }
}

// Nothing is dropped before the clock reaches LingerMs. An entry is stale when it was untouched
// for more than LingerMs: touched at 20000 and now 30001. The maps hold list positions, so after
// any removal they are rebuilt from scratch, with keys built the same way as in Take.
void TNetStats::Cleanup(quint64 now)
{
    if (now < LingerMs)
        return;
    const auto stale = [now](quint64 touched) { return now - touched > LingerMs; };
    const qsizetype endpoints = m_endpoints.size();
    m_endpoints.removeIf([&](const TEndpoint &e) { return stale(e.LastTouched); });
    if (m_endpoints.size() != endpoints) {
        m_endpointIndex.clear();
        for (qsizetype i = 0; i < m_endpoints.size(); ++i) {
            const TEndpoint &e = m_endpoints.at(i);
            m_endpointIndex.insert(QString::number(e.Pid) + e.Prot + e.LocalText + e.RemoteText, i);
        }
    }
    const qsizetype groups = m_groups.size();
    m_groups.removeIf([&](const TGroup &g) { return stale(g.LastTouched); });
    if (m_groups.size() != groups) {
        m_groupIndex.clear();
        for (qsizetype i = 0; i < m_groups.size(); ++i)
            m_groupIndex.insert(m_groups.at(i).Pid, i);
    }
}

void TNetStats::Collect(TConfigItem &item, const TSocketSource &source)
{
    WriteLog(QStringLiteral("GetNetStats"), QString(), logDebug);
    const bool order = OptionBool(item, QStringLiteral("order"), false);
    const int ipv = OptionInt(item, QStringLiteral("ipv"), 0);
    const QString prot = OptionText(item, QStringLiteral("prot"), QStringLiteral("tcp udp")).toLower();
    // The state filter gets a space on each side so Report can match each number as a whole word;
    // the default lists 1 to 12.
    const QString states = QLatin1Char(' ') + OptionText(item, QStringLiteral("filter-state"), QStringLiteral(" 1 2 3 4 5 6 7 8 9 10 11 12 ")) + QLatin1Char(' ');
    const bool groups = OptionBool(item, QStringLiteral("group-by-pid"), false);
    const bool stats = OptionBool(item, QStringLiteral("stats"), false);

    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles, ValueNames());

    TSocketTables tables;
    tables.Ipv4 = ipv == 0 || ipv == 4;
    tables.Ipv6 = ipv == 0 || ipv == 6;
    tables.Tcp = prot.contains(QLatin1String("tcp"));
    tables.Udp = prot.contains(QLatin1String("udp"));
    // With no address family or no protocol asked for, the item ends with its titles and no rows.
    if (!(tables.Ipv4 || tables.Ipv6) || !(tables.Tcp || tables.Udp))
        return;

    // The reading is taken while the lists are held, so that no reading lands on lists that
    // have seen a newer one.
    std::lock_guard<std::mutex> guard(m_lock);
    QList<TOwnedSocket> sockets;
    QString error;
    if (!source(tables, sockets, &error)) {
        item.RawData.LastError = error;
        WriteLog(QStringLiteral("GetNetStats"), error, logError);
        return;
    }
    // The sort goes by table (TCP IPv4, UDP IPv4, TCP IPv6, UDP IPv6), then by addresses and
    // ports. It is stable, so ties keep the source order. The sort decides which new endpoints are
    // added first, and so the order of their rows.
    if (order) {
        std::stable_sort(sockets.begin(), sockets.end(), [](const TOwnedSocket &a, const TOwnedSocket &b) {
            const TSocketEntry &x = a.Socket;
            const TSocketEntry &y = b.Socket;
            return std::make_tuple(TableOrder(x), x.LocalAddress, x.LocalPort, x.RemoteAddress, x.RemotePort) <
                   std::make_tuple(TableOrder(y), y.LocalAddress, y.LocalPort, y.RemoteAddress, y.RemotePort);
        });
    }
    // A single clock reading stamps every entry of this collection, so Cleanup measures them all
    // against the same time.
    const quint64 now = m_clock();
    for (const TOwnedSocket &o : std::as_const(sockets)) {
        // Sockets without a known owner are never recorded.
        if (o.Pid != 0)
            Take(o, stats, groups, now);
    }
    // Report lists every remembered endpoint that passes the filters, including ones missing from
    // this reading but touched within LingerMs; Cleanup drops older ones only afterwards.
    Report(item, ipv, prot, states, groups);
    Cleanup(now);
}

TNetStats &NetStats()
{
    // There is one instance per process, shared by every NETSTATS item.
    static TNetStats stats;
    return stats;
}

void GetNetStats(PConfigItem pItem)
{
    if (!pItem)
        return;
    NetStats().Collect(*pItem, ReadOwnedSockets);
}
