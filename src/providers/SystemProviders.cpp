/*
 * Registers each item keyword with the catalogue, paired with the function that fills the item and
 * the name it logs under, and starts and stops the processor and memory state those functions keep
 * between calls. The registration table is walked once, in order, and each row becomes one
 * RegisterItemProvider call. StartSystemProviders comes after registration; StopSystemProviders
 * undoes the CPU and memory state.
 */
#include "providers/SystemProviders.h"

#include "core/Catalogue.h"
#include "providers/CpuProviders.h"
#include "providers/IdentityProviders.h"
#include "providers/MemoryProviders.h"
#include "providers/TimeProviders.h"
#include "providers/WmiItem.h"

void RegisterSystemProviders()
{
    // Taken first, before any provider is registered, so the load time is fixed before any item
    // can be asked for.
    CaptureLoadTime();
    // Each row is one keyword, the function that fills its item and the name used in the log for
    // that function.
    const struct
    {
        const char *Keyword;
        TItemFunction Proc;
        const char *LogName;
    } providers[] = {
        {"COMMENT", GetComment, "GetComment"},
        {"TEXT", GetText, "GetText"},
        {"DATETIME", GetDateTime, "GetDateTime"},
        {"BOOTTIME", GetBootTime, "GetBootTime"},
        {"UPTIME", GetUpTime, "GetUpTime"},
        {"LOADTIME", GetLoadTime, "GetLoadTime"},
        {"HOST", GetMachineName, "GetMachineName"},
        {"USER", GetUser, "GetUser"},
        {"DOMAINCONTROLLER", GetDomainController, "GetDomainController"},
        {"OEMINFO", GetOEMInfo, "GetOEMInfo"},
        {"CPUTYPE", GetCpuType, "GetCpuType"},
        {"OSBUILD", GetOSBuild, "GetOSBuild"},
        {"OSBUILD2", GetOSBuild2, "GetOSBuild2"},
        {"SERVICEPACK", GetServicePack, "GetServicePack"},
        {"IEVERSION", GetIEVersion, "GetIEVersion"},
        {"DIRECTX", GetDirectX, "GetDirectX"},
        {"TIMEZONE", GetTimeZone, "GetTimeZone"},
        {"ENVVAR", GetEnvVar, "GetEnvVar"},
        {"MONITOR", GetMonitor, "GetMonitor"},
        {"CPU", GetCpuTimes, "GetCpuTimes"},
        {"CPUUSAGE", GetCpuUsage, "GetCpuUsage"},
        {"CPUCOUNT", GetCpuCount, "GetCpuCount"},
        {"CORETEMP", GetCoreTemp, "GetCoreTemp"},
        {"PHYSICALRAM", GetPhysicalRam, "GetPhysicalRam"},
        {"VIRTUALMEMORY", GetVirtualMemory, "GetVirtualMemory"},
        {"PAGEFILE", GetPageFile, "GetPageFile"},
        {"MEMORY", GetMemory, "GetMemory"},
        {"PAGEFAULTS", GetPageFaults, "GetPageFaults"},
        {"WMI", GetCustomWMI, "GetCustomWMI"},
    };
    // Keywords and log names are converted from Latin-1, so each entry in the table must be plain
    // Latin-1 text.
    for (const auto &p : providers)
        RegisterItemProvider(QString::fromLatin1(p.Keyword), p.Proc, QString::fromLatin1(p.LogName));
}

void StartSystemProviders()
{
    // Only the processor providers take baselines at start; memory has no start step here, though
    // StopSystemProviders stops it.
    StartCpuProviders();
}

void StopSystemProviders()
{
    StopCpuProviders();
    StopMemoryProviders();
}
