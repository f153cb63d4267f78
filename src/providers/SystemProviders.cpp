#include "providers/SystemProviders.h"

#include "core/Catalogue.h"
#include "providers/CpuProviders.h"
#include "providers/IdentityProviders.h"
#include "providers/MemoryProviders.h"
#include "providers/TimeProviders.h"

void RegisterSystemProviders()
{
    CaptureLoadTime();
    const struct
    {
        const char *Keyword;
        TItemFunction Proc;
    } providers[] = {
        {"COMMENT", GetComment},
        {"TEXT", GetText},
        {"DATETIME", GetDateTime},
        {"BOOTTIME", GetBootTime},
        {"UPTIME", GetUpTime},
        {"LOADTIME", GetLoadTime},
        {"HOST", GetMachineName},
        {"USER", GetUser},
        {"DOMAINCONTROLLER", GetDomainController},
        {"OEMINFO", GetOEMInfo},
        {"CPUTYPE", GetCpuType},
        {"OSBUILD", GetOSBuild},
        {"OSBUILD2", GetOSBuild2},
        {"SERVICEPACK", GetServicePack},
        {"IEVERSION", GetIEVersion},
        {"DIRECTX", GetDirectX},
        {"TIMEZONE", GetTimeZone},
        {"ENVVAR", GetEnvVar},
        {"MONITOR", GetMonitor},
        {"CPU", GetCpuTimes},
        {"CPUUSAGE", GetCpuUsage},
        {"CPUCOUNT", GetCpuCount},
        {"CORETEMP", GetCoreTemp},
        {"PHYSICALRAM", GetPhysicalRam},
        {"VIRTUALMEMORY", GetVirtualMemory},
        {"PAGEFILE", GetPageFile},
        {"MEMORY", GetMemory},
        {"PAGEFAULTS", GetPageFaults},
    };
    for (const auto &p : providers)
        RegisterItemProvider(QString::fromLatin1(p.Keyword), p.Proc);
}

void StartSystemProviders()
{
    StartCpuProviders();
}

void StopSystemProviders()
{
    StopCpuProviders();
    StopMemoryProviders();
}
