// Cost of one call of each identity, time, CPU and memory provider on the live system.
// CPU, CPUUSAGE and MEMORY run on every refresh and must stay in the tens of microseconds.
// Also one WMI item query of each performance class.

#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "platform/CurrentMonitor.h"
#include "providers/SystemProviders.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Provider(benchmark::State &state, const char *keyword)
{
    RegisterSystemProviders();
    SetCurrentMonitor(TMonitorInfo{0, QRect(0, 0, 1920, 1080), true, 96});
    const TConfigItem templ = GetItemTemplate(QString::fromLatin1(keyword));
    TConfigItem item = templ;
    if (templ.ID == QLatin1String("ENVVAR"))
        SetOption(item, QStringLiteral("key"), Variant(QStringLiteral("PATH")));
    item.Proc(&item); // starts samplers and baselines
    for (auto _ : state) {
        item.RawData.Titles.clear();
        item.RawData.RawValues.clear();
        item.Proc(&item);
        benchmark::DoNotOptimize(item.RawData.RawValues.data());
    }
}

// One WMI item query of a class (select *), the way a configuration's WMI row runs it.
void BM_WmiClass(benchmark::State &state, const char *className)
{
    RegisterSystemProviders();
    TConfigItem item = GetItemTemplate(QStringLiteral("WMI"));
    SetOption(item, QStringLiteral("query"), Variant(QString::fromLatin1(className)));
    SetOption(item, QStringLiteral("display"), Variant(QStringLiteral("%1")));
    item.Proc(&item); // starts the class's baselines
    for (auto _ : state) {
        item.RawData.Titles.clear();
        item.RawData.RawValues.clear();
        item.Proc(&item);
        benchmark::DoNotOptimize(item.RawData.RawValues.data());
    }
}

} // namespace

#define WMI_CLASS(name) BENCHMARK_CAPTURE(BM_WmiClass, name, #name)->Unit(benchmark::kMicrosecond)
WMI_CLASS(Win32_PerfFormattedData_PerfOS_System);
WMI_CLASS(Win32_PerfRawData_PerfOS_Memory);

#define PROVIDER(name) BENCHMARK_CAPTURE(BM_Provider, name, #name)->Unit(benchmark::kMicrosecond)
PROVIDER(CPU);
PROVIDER(CPUUSAGE);
PROVIDER(MEMORY);
PROVIDER(PHYSICALRAM);
PROVIDER(VIRTUALMEMORY);
PROVIDER(PAGEFILE);
PROVIDER(PAGEFAULTS);
PROVIDER(CPUCOUNT);
PROVIDER(CORETEMP);
PROVIDER(CPUTYPE);
PROVIDER(DATETIME);
PROVIDER(BOOTTIME);
PROVIDER(UPTIME);
PROVIDER(LOADTIME);
PROVIDER(TIMEZONE);
PROVIDER(HOST);
PROVIDER(USER);
PROVIDER(OEMINFO);
PROVIDER(OSBUILD);
PROVIDER(OSBUILD2);
PROVIDER(ENVVAR);
PROVIDER(MONITOR);
PROVIDER(COMMENT);
