#pragma once

#include "core/ItemModel.h"
#include "platform/SocketTable.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>

// NETSTATS: the machine's TCP and UDP endpoints with their owning processes and, with "stats",
// the traffic counters of established TCP connections, per endpoint or per process.

// The item's state number of a kernel TCP state (ESTABLISHED 5, LISTEN 2, TIME_WAIT 11, ...);
// 0 for a number the kernel does not use.
quint32 EndpointState(int linuxTcpState);

// The 32-bit hash of an endpoint key (Bob Jenkins' lookup3 "hashlittle" over the key's UTF-16
// bytes, initial value 0). Kept as each entry's uid; entries are found by their whole key.
quint32 EndpointKeyHash(const QString &key);
quint32 HashLittle(const void *data, size_t length, quint32 initial);

// An address as text ("10.0.0.5", "fe80::1") and with its port ("10.0.0.5:443",
// "[fe80::1%2]:443", the interface index after % when the socket is bound to one).
QString SocketAddressText(const QByteArray &address);
QString SocketEndpointText(const QByteArray &address, quint16 port, quint32 scope);

// A socket with the process that owns it (pid 0 when none could be found).
struct TOwnedSocket
{
    TSocketEntry Socket;
    qint64 Pid = 0;
    QString ProcessName; // the name, else why it cannot be told
};

// Reads the sockets of the tables asked for, in this order: TCP IPv4, UDP IPv4, TCP IPv6, UDP
// IPv6. False, with the reason, when a table cannot be read.
struct TSocketTables
{
    bool Ipv4 = true;
    bool Ipv6 = true;
    bool Tcp = true;
    bool Udp = true;
};
using TSocketSource = std::function<bool(const TSocketTables &tables, QList<TOwnedSocket> &out, QString *error)>;

// The live system's sockets, owners found through one walk of the processes' descriptors
// (the shared process table gives the pids and names).
bool ReadOwnedSockets(const TSocketTables &tables, QList<TOwnedSocket> &out, QString *error);

// The endpoint and process lists shared by every NETSTATS item, under one lock held for a
// whole collection.
class TNetStats
{
public:
    using TClock = std::function<quint64()>; // milliseconds
    // An endpoint or process not seen for longer than this is dropped.
    static constexpr quint64 LingerMs = 10000;

    explicit TNetStats(TClock clock = {});

    void Collect(TConfigItem &item, const TSocketSource &source);

    qsizetype Endpoints() const;

private:
    struct TEndpoint
    {
        quint32 Pid = 0;
        QString ProcessName;
        quint64 StartTime = 0;
        bool Started = false;
        quint64 LastTouched = 0;
        quint32 Uid = 0;
        quint32 State = 0;
        int Ipv = 4;
        QString Prot;
        QString LocalAddress;
        quint16 LocalPort = 0;
        QString RemoteAddress;
        quint16 RemotePort = 0;
        QString LocalText;
        QString RemoteText;
        bool StatsEnabled = false;
        TSocketCounters StartSample{};
        TSocketCounters LastSample{};
        TSocketCounters Diff{};
        TSocketCounters PerSec{};

        // Takes a reading; `sample` becomes the change since the previous one. A counter below
        // its last value belongs to a new connection on the same endpoint: it starts a new baseline.
        void AddSample(TSocketCounters &sample, quint64 now);
    };
    struct TGroup
    {
        quint32 Pid = 0;
        QString ProcessName;
        quint64 StartTime = 0;
        bool Started = false;
        quint64 LastTouched = 0;
        TSocketCounters Total{};
        TSocketCounters PerSec{};

        void AddSample(const TSocketCounters &sample, quint64 now);
        bool AnyActivity() const;
    };

    void Take(const TOwnedSocket &s, bool stats, bool groups, quint64 now);
    void Report(TConfigItem &item, int ipv, const QString &prot, const QString &states, bool groups) const;
    void Cleanup(quint64 now);

    const TClock m_clock;
    mutable std::mutex m_lock;
    QList<TEndpoint> m_endpoints; // in order of first sighting
    QHash<QString, qsizetype> m_endpointIndex;
    QList<TGroup> m_groups;
    QHash<quint32, qsizetype> m_groupIndex;
};

TNetStats &NetStats();
void GetNetStats(PConfigItem pItem);
