#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The resolver configuration in force.
struct TResolverConfig
{
    QStringList Nameservers; // in order, IPv4 and IPv6 mixed as configured
    QString Domain;          // "domain", else the first "search" entry
    bool Readable = false;
};

// Reads <root>/etc/resolv.conf; when it only points at systemd-resolved's local stub, the
// upstream servers of <root>/run/systemd/resolve/resolv.conf are taken instead.
TResolverConfig ReadResolverConfig(const QString &root = QStringLiteral("/"));
// Parses the text of a resolv.conf.
TResolverConfig ParseResolverConfig(const QByteArray &text);

// Default gateways per interface name, in the order of the routing tables:
// <root>/proc/net/route and <root>/proc/net/ipv6_route.
QMap<QString, QStringList> ReadIpv4Gateways(const QString &root = QStringLiteral("/"));
QMap<QString, QStringList> ReadIpv6Gateways(const QString &root = QStringLiteral("/"));

// Per-interface facts that DHCP clients and network managers keep: the DHCP server and the
// DNS servers of the link. Empty when no client keeps them.
struct TLinkLease
{
    QString DhcpServer4;
    QString DhcpServer6;
    QStringList DnsServers; // per-link servers, when the manager keeps them
};
TLinkLease ReadLinkLease(const QString &root, int ifIndex, const QString &ifName);
