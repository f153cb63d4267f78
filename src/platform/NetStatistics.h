#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// IPv4 datagram counters of the caller's network namespace (/proc/net/snmp, "Ip:" lines).
struct TIpStatistics
{
    quint64 InReceives = 0;
    quint64 OutRequests = 0;
};

std::optional<TIpStatistics> ReadIpStatistics(const QString &root = QStringLiteral("/"));
// Parses the text of /proc/net/snmp.
std::optional<TIpStatistics> ParseIpStatistics(const QByteArray &snmp);

// Entries of the IPv4 TCP table in every state (listening included), from <root>/proc/net/tcp.
std::optional<quint64> CountTcp4Connections(const QString &root = QStringLiteral("/"));
