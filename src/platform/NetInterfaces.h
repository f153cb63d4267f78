#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// One address of an interface.
struct TNetAddress
{
    int Family = 0;       // AF_INET or AF_INET6
    QString Address;      // text form
    int Prefix = 0;       // on-link prefix length
    quint32 Flags = 0;    // IFA_F_* flags
    quint32 ValidLifetime = 0xFFFFFFFFu;     // seconds, 0xFFFFFFFF = forever
    quint32 PreferredLifetime = 0xFFFFFFFFu;
    // An IPv6 privacy address with a random suffix.
    bool Temporary() const;
};

// Traffic counters of an interface since it was created (the kernel's 64-bit link statistics).
struct TNetCounters
{
    quint64 RxBytes = 0;
    quint64 TxBytes = 0;
    quint64 RxPackets = 0;
    quint64 TxPackets = 0;
    quint64 RxErrors = 0;
    quint64 TxErrors = 0;
    quint64 RxDropped = 0;
    quint64 TxDropped = 0;
};

// One network interface with its addresses.
struct TNetAdapter
{
    int Index = 0;
    QString Name;       // kernel name, e.g. "eth0"
    QString Alias;      // ifalias, when set
    QString Kind;       // link kind of virtual devices ("veth", "dummy", "bridge"...)
    QString Driver;     // driver of the underlying device, when there is one
    quint16 ArpType = 0; // ARPHRD_*
    quint32 Flags = 0;  // IFF_*
    quint8 OperState = 0; // IF_OPER_* (RFC 2863 values of the kernel)
    quint32 Mtu = 0;
    QByteArray HwAddress;
    std::optional<quint64> SpeedBitsPerSec; // only when the driver reports one
    bool Wireless = false;
    bool Physical = false;  // backed by a device (sysfs has device/), not a virtual link
    std::optional<TNetCounters> Counters; // when the kernel reported them
    QList<TNetAddress> Addresses; // IPv4 first, then IPv6, each in the kernel's order

    bool IsLoopback() const;
    // The IANA ifType number of the interface.
    quint32 IanaType() const;
    // The IF-MIB ifOperStatus number of the interface.
    quint32 IanaOperStatus() const;
};

// Interfaces from rtnetlink of the caller's network namespace, completed from
// <root>/sys/class/net. Ascending by interface index.
class TNetInterfaceReader
{
public:
    explicit TNetInterfaceReader(const QString &root = QStringLiteral("/"));
    // False, with the reason in *error, when the kernel cannot be asked.
    bool ReadAdapters(QList<TNetAdapter> &adapters, QString *error = nullptr) const;
    // The same without the addresses (one netlink request instead of three).
    bool ReadLinks(QList<TNetAdapter> &adapters, QString *error = nullptr) const;

private:
    bool Read(QList<TNetAdapter> &adapters, bool withAddresses, QString *error) const;
    void AddSysfsFacts(TNetAdapter &a) const;
    QString m_root;
};

// Mapping tables, exposed for tests.
quint32 IanaTypeFromArp(quint16 arpType, bool wireless);
quint32 IanaOperStatusFromKernel(quint8 operState, quint32 flags);
