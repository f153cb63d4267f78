/*
 * Registers with the catalogue the providers of the process, network and drive items. Each call
 * ties an item name to a collecting function and a text name for it, and it is called once, as a
 * whole, at start-up.
 */
#include "providers/ProcNetDriveProviders.h"

#include "core/Catalogue.h"
#include "providers/HttpGet.h"
#include "providers/LogicalDrives.h"
#include "providers/NetPackets.h"
#include "providers/NetStats.h"
#include "providers/NetworkInterfaces.h"
#include "providers/NetworkParams.h"
#include "providers/PhysicalDrives.h"
#include "providers/ProcessCount.h"
#include "providers/ProcessMonitor.h"
#include "providers/TopProcessCpu.h"
#include "providers/TopProcessMem.h"
#include "providers/TopProcessPf.h"

void RegisterProcNetDriveProviders()
{
    // Each call gives the item name, the function to run and a text name; in this group the text
    // is the function's name.
    RegisterItemProvider(QStringLiteral("PROCESSCOUNT"), GetProcessCount, QStringLiteral("GetProcessCount"));
    RegisterItemProvider(QStringLiteral("TOPPROCESSCPU"), GetTopProcessCpu, QStringLiteral("GetTopProcessCpu"));
    RegisterItemProvider(QStringLiteral("TOPPROCESSMEM"), GetTopProcessMem, QStringLiteral("GetTopProcessMem"));
    RegisterItemProvider(QStringLiteral("TOPPROCESSPF"), GetTopProcessPf, QStringLiteral("GetTopProcessPf"));
    // PROCESSMEM goes to GetProcessMemory, which keeps its per-process monitors from one call to
    // the next in one shared object.
    RegisterItemProvider(QStringLiteral("PROCESSMEM"), GetProcessMemory, QStringLiteral("GetProcessMemory"));

    RegisterItemProvider(QStringLiteral("NETWORKINTERFACES"), GetNetworkInterface, QStringLiteral("GetNetworkInterface"));
    RegisterItemProvider(QStringLiteral("ALLIPADDRESS"), GetAllNetworkIP, QStringLiteral("GetAllNetworkIP"));
    RegisterItemProvider(QStringLiteral("DNSSERVER"), GetDnsServers, QStringLiteral("GetDnsServers"));
    RegisterItemProvider(QStringLiteral("PROXY"), GetProxy, QStringLiteral("GetProxy"));
    RegisterItemProvider(QStringLiteral("DOMAIN"), GetDomain, QStringLiteral("GetDomain"));
    RegisterItemProvider(QStringLiteral("NETCONNECTIONS"), GetNetworkConnectionCount, QStringLiteral("GetNetworkConnectionCount"));
    RegisterItemProvider(QStringLiteral("NETPACKETS"), GetIPStatistics, QStringLiteral("GetIPStatistics"));
    RegisterItemProvider(QStringLiteral("NETPACKETSRATE"), GetIPStatisticsRate, QStringLiteral("GetIPStatisticsRate"));
    RegisterItemProvider(QStringLiteral("NETSTATS"), GetNetStats, QStringLiteral("GetNetStats"));
    RegisterItemProvider(QStringLiteral("HTTPGET"), GetHttpGet, QStringLiteral("GetHttpGet"));

    // LOGICALDRIVES is served by GetLogicalDrives2.
    RegisterItemProvider(QStringLiteral("LOGICALDRIVES"), GetLogicalDrives2, QStringLiteral("GetLogicalDrives2"));
    // The text name here is the same method text that GetPhysicalDrives writes to its log, rather
    // than the bare function name.
    RegisterItemProvider(QStringLiteral("PHYSICALDRIVES"), GetPhysicalDrives, QStringLiteral("PhysicalDrives.GetPhysicalDrives"));
}
