#pragma once

#include "platform/NetInterfaces.h"
#include "providers/WqlEngine.h"

#include <QString>

#include <functional>
#include <memory>

// The network interfaces as the network classes see them: the kernel's list of the caller's
// network namespace (TNetInterfaceReader) on the live system, a fixed list in the tests. False,
// with the reason, when the list cannot be had.
using TNetAdapterSource = std::function<bool(QList<TNetAdapter> &adapters, QString *error)>;

// A monotonic clock in milliseconds (the rate class measures its intervals with it).
using TMonotonicClock = std::function<qint64()>;

// Win32_NetworkAdapter: one object per interface. An empty source reads the kernel's list,
// with the facts of sysfs under `root`.
std::shared_ptr<const WqlClass> MakeNetworkAdapterClass(const QString &root, TNetAdapterSource source = {});

// Win32_NetworkAdapterConfiguration: one object per interface with its IP configuration; the
// resolver, routes and leases are read under `root`.
// The address lists the class declares as arrays (IPAddress, IPSubnet, DefaultIPGateway,
// DNSServerSearchOrder) are texts with the entries joined by single spaces, IPv4 before IPv6;
// null when the list is empty.
std::shared_ptr<const WqlClass> MakeNetworkAdapterConfigurationClass(const QString &root, TNetAdapterSource source = {});

// Win32_PerfFormattedData_Tcpip_NetworkInterface: per-second rates of each interface's traffic
// counters since the previous query. The class keeps one baseline per interface under its own
// lock. The first query of an interface gives 0; a query less than a second after the
// baseline gives the rates measured at the baseline (so that several items querying at once
// agree, and no rate is taken over a few milliseconds); a counter that went back, or an
// interface with a new index under an old name, starts the interface afresh at 0; interfaces
// that are gone are forgotten. An empty clock reads the system's monotonic clock.
std::shared_ptr<const WqlClass> MakeNetworkInterfacePerfClass(const QString &root, TNetAdapterSource source = {},
                                                              TMonotonicClock clock = {});

// The live source: the kernel's list, with sysfs facts under `root`; `withAddresses` false
// leaves the addresses out.
TNetAdapterSource KernelNetAdapters(const QString &root, bool withAddresses);
