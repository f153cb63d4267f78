#include "providers/MemoryProviders.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/Ticks.h"
#include "platform/MemoryInfo.h"
#include "platform/SystemSources.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

// Readers keep the address-space size they looked up, so one lives per root.
std::shared_ptr<const TMemoryReader> MemoryReader(const QString &root)
{
    static std::mutex mutex;
    static std::shared_ptr<const TMemoryReader> reader;
    static QString readerRoot;
    std::lock_guard<std::mutex> lock(mutex);
    if (!reader || readerRoot != root) {
        reader = std::make_shared<const TMemoryReader>(root);
        readerRoot = root;
    }
    return reader;
}

bool ReadMemoryStatus(const QString &method, PConfigItem pItem, TMemoryStatus &status)
{
    WriteLog(method, QString(), logDebug);
    QString error;
    if (MemoryReader(SystemSources().Root)->Read(status, &error))
        return true;
    WriteLog(method, error, logError);
    pItem->RawData.LastError = error;
    return false;
}

void SetPair(PConfigItem pItem, const QStringList &names, quint64 total, quint64 available)
{
    SetStringArray(pItem->RawData.Titles, names);
    SetDataArray(pItem->RawData.RawValues, MemoryPairValues(total, available), false);
}

struct TPagingState
{
    std::mutex Mutex;
    TPagingBaseline Baseline;
};

TPagingState &PagingState()
{
    static TPagingState state;
    return state;
}

} // namespace

TVarArray MemoryPairValues(quint64 total, quint64 available)
{
    const quint64 avail = qMin(available, total);
    const quint64 used = total - avail;
    // used * 100 fits 64 bits for any memory size below 184 PB; go through long double
    // beyond that.
    auto pct = [total](quint64 part) -> quint64 {
        if (total == 0)
            return 0;
        if (part <= ~quint64(0) / 100)
            return part * 100 / total;
        return quint64((long double)part * 100 / (long double)total);
    };
    return {Variant(used), Variant(total), Variant(pct(used)), Variant(avail), Variant(pct(avail))};
}

void GetPhysicalRam(PConfigItem pItem)
{
    TMemoryStatus s;
    if (ReadMemoryStatus(QStringLiteral("GetPhysicalRam"), pItem, s))
        SetPair(pItem, {QStringLiteral("usedbytes"), QStringLiteral("total"), QStringLiteral("usedpct"), QStringLiteral("freebytes"), QStringLiteral("freepct")},
                s.TotalPhys, s.AvailPhys);
}

void GetVirtualMemory(PConfigItem pItem)
{
    TMemoryStatus s;
    if (ReadMemoryStatus(QStringLiteral("GetVirtualMemory"), pItem, s))
        SetPair(pItem, {QStringLiteral("used"), QStringLiteral("total"), QStringLiteral("usedpct"), QStringLiteral("free"), QStringLiteral("freepct")},
                s.TotalVirtual, s.AvailVirtual);
}

void GetPageFile(PConfigItem pItem)
{
    TMemoryStatus s;
    if (ReadMemoryStatus(QStringLiteral("GetPageFile"), pItem, s))
        SetPair(pItem, {QStringLiteral("used"), QStringLiteral("total"), QStringLiteral("usedpct"), QStringLiteral("free"), QStringLiteral("freepct")},
                s.TotalPageFile, s.AvailPageFile);
}

void GetMemory(PConfigItem pItem)
{
    TMemoryStatus s;
    if (!ReadMemoryStatus(QStringLiteral("GetMemory"), pItem, s))
        return;
    QStringList names;
    for (const char *prefix : {"phys", "virt", "page"}) {
        for (const char *suffix : {"usedbytes", "totalbytes", "usedpct", "freebytes", "freepct"})
            names << QString::fromLatin1(prefix) + QString::fromLatin1(suffix);
    }
    SetStringArray(pItem->RawData.Titles, names);
    SetDataArray(pItem->RawData.RawValues,
                 MemoryPairValues(s.TotalPhys, s.AvailPhys) + MemoryPairValues(s.TotalVirtual, s.AvailVirtual)
                     + MemoryPairValues(s.TotalPageFile, s.AvailPageFile),
                 false);
}

TVarArray PagingRates(const TPagingBaseline &baseline, quint64 nowSeconds, const TPagingCounters &now)
{
    if (nowSeconds == 0 || baseline.Seconds == 0 || nowSeconds == baseline.Seconds)
        return {};
    if (nowSeconds < baseline.Seconds)
        throw std::overflow_error("Paging sample time lies before the previous sample");
    const double seconds = double(nowSeconds - baseline.Seconds);
    auto rate = [seconds](quint32 value, quint32 last) { return std::trunc(double(quint32(value - last)) / seconds); };
    const double faults = rate(now.PageFaults, baseline.Counters.PageFaults);
    const double hard = rate(now.Pages, baseline.Counters.Pages);
    const double input = rate(now.PagesInput, baseline.Counters.PagesInput);
    const double output = rate(now.PagesOutput, baseline.Counters.PagesOutput);
    double hit = 0, miss = 0;
    // A quiet interval without faults has no ratio to speak of: both show 0.
    if (faults > 0) {
        hit = std::trunc((faults - hard) / faults * 100.0);
        miss = std::trunc(hard / faults * 100.0);
    }
    if (hit < 1)
        hit = 0;
    if (miss < 1)
        miss = 0;
    return {Variant::fromCurrency(faults), Variant::fromCurrency(hard), Variant::fromCurrency(input),
            Variant::fromCurrency(output), Variant::fromCurrency(hit), Variant::fromCurrency(miss)};
}

void GetPageFaults(PConfigItem pItem)
{
    CollectPageFaults(pItem, [] { return TickCount64() / 1000; });
}

void CollectPageFaults(PConfigItem pItem, quint64 now)
{
    CollectPageFaults(pItem, [now] { return now; });
}

void CollectPageFaults(PConfigItem pItem, const std::function<quint64()> &seconds)
{
    const QString method = QStringLiteral("GetPageFaults");
    WriteLog(method, QString(), logDebug);
    TPagingState &state = PagingState();
    // The counters and their time are read under the lock: a sample taken before waiting for
    // it could be older than the baseline another thread stores meanwhile.
    std::lock_guard<std::mutex> lock(state.Mutex);
    TPagingCounters counters;
    QString error;
    if (!TPagingReader(SystemSources().Root).Read(counters, &error)) {
        // No zeros: they would turn into a spike on the next sample.
        WriteLog(method, error, logError);
        pItem->RawData.LastError = error;
        return;
    }
    const quint64 now = seconds();
    const TVarArray rates = PagingRates(state.Baseline, now, counters);
    if (!rates.isEmpty()) {
        SetStringArray(pItem->RawData.Titles, {QStringLiteral("page_faults"), QStringLiteral("hard_faults"), QStringLiteral("pages_input_per_sec"),
                                               QStringLiteral("pages_output_per_sec"), QStringLiteral("read_hit_ratio"), QStringLiteral("read_miss_ratio")});
        SetDataArray(pItem->RawData.RawValues, rates, false);
    }
    state.Baseline.Seconds = now;
    state.Baseline.Counters = counters;
}

void StopMemoryProviders()
{
    TPagingState &state = PagingState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Baseline = TPagingBaseline();
}
