#include "providers/ProcNetDriveProviders.h"

#include "core/Catalogue.h"
#include "providers/HttpGet.h"
#include "providers/LogicalDrives.h"
#include "providers/NetPackets.h"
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
    RegisterItemProvider(QStringLiteral("PROCESSCOUNT"), GetProcessCount);
    RegisterItemProvider(QStringLiteral("TOPPROCESSCPU"), GetTopProcessCpu);
    RegisterItemProvider(QStringLiteral("TOPPROCESSMEM"), GetTopProcessMem);
    RegisterItemProvider(QStringLiteral("TOPPROCESSPF"), GetTopProcessPf);
    RegisterItemProvider(QStringLiteral("PROCESSMEM"), GetProcessMemory);

    RegisterItemProvider(QStringLiteral("NETWORKINTERFACES"), GetNetworkInterface);
    RegisterItemProvider(QStringLiteral("ALLIPADDRESS"), GetAllNetworkIP);
    RegisterItemProvider(QStringLiteral("DNSSERVER"), GetDnsServers);
    RegisterItemProvider(QStringLiteral("PROXY"), GetProxy);
    RegisterItemProvider(QStringLiteral("DOMAIN"), GetDomain);
    RegisterItemProvider(QStringLiteral("NETCONNECTIONS"), GetNetworkConnectionCount);
    RegisterItemProvider(QStringLiteral("NETPACKETS"), GetIPStatistics);
    RegisterItemProvider(QStringLiteral("NETPACKETSRATE"), GetIPStatisticsRate);
    RegisterItemProvider(QStringLiteral("HTTPGET"), GetHttpGet);

    RegisterItemProvider(QStringLiteral("LOGICALDRIVES"), GetLogicalDrives2);
    RegisterItemProvider(QStringLiteral("PHYSICALDRIVES"), GetPhysicalDrives);
}
