#pragma once

#include "core/ItemModel.h"
#include "platform/MemoryInfo.h"
#include "platform/PagingCounters.h"

#include <functional>
#include <mutex>

class WqlClassSet;

// The memory items from `reader`'s memory status; the Get forms read the live system's.
void CollectPhysicalRam(TConfigItem &item, const TMemoryReader &reader);
void GetPhysicalRam(PConfigItem pItem);
void CollectVirtualMemory(TConfigItem &item, const TMemoryReader &reader);
void GetVirtualMemory(PConfigItem pItem);
void CollectPageFile(TConfigItem &item, const TMemoryReader &reader);
void GetPageFile(PConfigItem pItem);
// MEMORY: the physical, virtual and page-file pairs in one row.
void CollectMemory(TConfigItem &item, const TMemoryReader &reader);
void GetMemory(PConfigItem pItem);
// PAGEFAULTS: paging rates since the previous sample, from PageFaults() over the running system's classes.
void GetPageFaults(PConfigItem pItem);

// The five derived values of a (total, available) pair: used, total, used percent, free,
// free percent. Percentages are truncated; over a total of 0 they are 0.
TVarArray MemoryPairValues(quint64 total, quint64 available);

// The paging baseline: the whole second of the previous sample and its counters.
struct TPagingBaseline
{
    quint64 Seconds = 0;
    TPagingCounters Counters;
};

// Rates since the baseline, in the item's order: page faults, hard-fault pages, pages input,
// pages output per second, then the hit and miss ratios in percent. Empty when there is no
// baseline yet or no whole second has passed. Counter differences are taken modulo 2^32.
// Throws std::overflow_error when `nowSeconds` lies before the baseline.
TVarArray PagingRates(const TPagingBaseline &baseline, quint64 nowSeconds, const TPagingCounters &now);

// The paging baseline shared by all PAGEFAULTS items, with its own lock. The counters come from
// the class Win32_PerfRawData_PerfOS_Memory of the class set handed in.
class TPageFaults
{
public:
    // The item's rates with the clock of whole seconds since system start (the baseline's
    // clock), read while the baseline is held; or at a given second.
    void Collect(TConfigItem &item, const WqlClassSet &classes, const std::function<quint64()> &seconds);
    void Collect(TConfigItem &item, const WqlClassSet &classes, quint64 nowSeconds);
    // Forgets the baseline.
    void Stop();

private:
    std::mutex m_mutex;
    TPagingBaseline m_baseline;
};

// The live system's.
TPageFaults &PageFaults();

// Forgets the paging baseline.
void StopMemoryProviders();
