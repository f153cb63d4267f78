#pragma once

#include "core/ItemModel.h"
#include "platform/NetInterfaces.h"

#include <QString>

// The dotted mask of a prefix length from 1 to 31; empty text for any other length.
QString MaskFromPrefix(int prefix);
// The number of set bits of a dotted mask; an octet that is not a number counts as 0.
int PrefixFromMask(const QString &mask);

// The dotted mask of any prefix length from 0 to 32 ("255.255.255.255" for 32).
QString FullMaskFromPrefix(int prefix);

// The network items read /proc, /sys, /etc and /run under `root` ("/" in their Get forms);
// netlink always answers for the caller's network namespace.
void CollectNetworkInterfaces(TConfigItem &item, const QString &root);
void GetNetworkInterface(PConfigItem pItem);

void CollectAllNetworkIp(TConfigItem &item, const QString &root);
void GetAllNetworkIP(PConfigItem pItem);

// Text shown as the description of an interface: the kind of a virtual link, else the
// driver of its device, else its name.
QString AdapterDescription(const TNetAdapter &a);

// A hardware address as two-digit upper-case hex bytes joined by `separator`; empty when the
// interface has none (loopback and tunnels carry none or all zeros).
QString MacAddressText(const QByteArray &hw, QChar separator);

struct TLinkLease;
struct TResolverConfig;
// The DNS servers of an interface: the per-link servers of a network manager, else the
// system's resolvers for an interface that is up and addressed (the loopback excepted).
QStringList AdapterDnsServers(const TNetAdapter &a, const TLinkLease &lease, const TResolverConfig &resolver);
