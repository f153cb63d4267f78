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

// Win32_NetworkAdapter: one object per interface. An empty source reads the kernel's list,
// with the facts of sysfs under `root`.
std::shared_ptr<const WqlClass> MakeNetworkAdapterClass(const QString &root, TNetAdapterSource source = {});

// Win32_NetworkAdapterConfiguration: one object per interface with its IP configuration; the
// resolver, routes and leases are read under `root`.
// The address lists the class declares as arrays (IPAddress, IPSubnet, DefaultIPGateway,
// DNSServerSearchOrder) are texts with the entries joined by single spaces, IPv4 before IPv6;
// null when the list is empty.
std::shared_ptr<const WqlClass> MakeNetworkAdapterConfigurationClass(const QString &root, TNetAdapterSource source = {});

// The live source: the kernel's list, with sysfs facts under `root`; `withAddresses` false
// leaves the addresses out.
TNetAdapterSource KernelNetAdapters(const QString &root, bool withAddresses);
