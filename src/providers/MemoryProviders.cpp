/*
 * Fills the memory items by reading a TMemoryReader and turning each total and available amount
 * into used, total, used percent, free and free percent. GetMemory joins three such sets. The
 * page-fault item queries four raw paging counters through WQL classes and divides their change by
 * the seconds since a baseline. A process-wide TPageFaults keeps that baseline under a mutex. The
 * Collect functions take their reader, classes or clock as arguments, and the Get functions supply
 * the live ones. A failed read sets LastError and leaves the item's titles and values as they
 * were.
 */
#include "providers/MemoryProviders.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/Ticks.h"
#include "providers/LinuxClasses.h"
#include "providers/WmiItem.h"

#include <cmath>
#include <stdexcept>

namespace {

// The live system's reader: it keeps the address-space size it looked up.
const TMemoryReader &LiveMemoryReader()
{
    static const TMemoryReader reader;
    return reader;
}

// On failure the item keeps its earlier titles and values; only LastError changes.
bool ReadMemoryStatus(const QString &method, TConfigItem &item, const TMemoryReader &reader, TMemoryStatus &status)
{
    WriteLog(method, QString(), logDebug);
    QString error;
    if (reader.Read(status, &error))
        return true;
    WriteLog(method, error, logError);
    item.RawData.LastError = error;
    return false;
}

void SetPair(TConfigItem &item, const QStringList &names, quint64 total, quint64 available)
{
    SetStringArray(item.RawData.Titles, names);
    SetDataArray(item.RawData.RawValues, MemoryPairValues(total, available), false);
}

} // namespace

TVarArray MemoryPairValues(quint64 total, quint64 available)
{
    // Clamping available to total keeps used from wrapping. Example: total 8, available 10 gives
    // used 0, 0 percent, free 8, 100 percent.
    const quint64 avail = qMin(available, total);
    const quint64 used = total - avail;
    // used * 100 fits 64 bits for any memory size below 184 PB; go through long double
    // beyond that.
    auto pct = [total](quint64 part) -> quint64 {
        if (total == 0)
            return 0;
        // ~0 / 100 is the largest part whose product with 100 still fits in 64 bits.
        if (part <= ~quint64(0) / 100)
            return part * 100 / total;
        return quint64((long double)part * 100 / (long double)total);
    };
    return {Variant(used), Variant(total), Variant(pct(used)), Variant(avail), Variant(pct(avail))};
}

void CollectPhysicalRam(TConfigItem &item, const TMemoryReader &reader)
{
    TMemoryStatus s;
    if (ReadMemoryStatus(QStringLiteral("GetPhysicalRam"), item, reader, s))
        SetPair(item, {QStringLiteral("usedbytes"), QStringLiteral("total"), QStringLiteral("usedpct"), QStringLiteral("freebytes"), QStringLiteral("freepct")},
                s.TotalPhys, s.AvailPhys);
}

void GetPhysicalRam(PConfigItem pItem)
{
    CollectPhysicalRam(*pItem, LiveMemoryReader());
}

void CollectVirtualMemory(TConfigItem &item, const TMemoryReader &reader)
{
    TMemoryStatus s;
    if (ReadMemoryStatus(QStringLiteral("GetVirtualMemory"), item, reader, s))
        SetPair(item, {QStringLiteral("used"), QStringLiteral("total"), QStringLiteral("usedpct"), QStringLiteral("free"), QStringLiteral("freepct")},
                s.TotalVirtual, s.AvailVirtual);
}

void GetVirtualMemory(PConfigItem pItem)
{
    CollectVirtualMemory(*pItem, LiveMemoryReader());
}

void CollectPageFile(TConfigItem &item, const TMemoryReader &reader)
{
    TMemoryStatus s;
    if (ReadMemoryStatus(QStringLiteral("GetPageFile"), item, reader, s))
        SetPair(item, {QStringLiteral("used"), QStringLiteral("total"), QStringLiteral("usedpct"), QStringLiteral("free"), QStringLiteral("freepct")},
                s.TotalPageFile, s.AvailPageFile);
}

void GetPageFile(PConfigItem pItem)
{
    CollectPageFile(*pItem, LiveMemoryReader());
}

void CollectMemory(TConfigItem &item, const TMemoryReader &reader)
{
    TMemoryStatus s;
    if (!ReadMemoryStatus(QStringLiteral("GetMemory"), item, reader, s))
        return;
    QStringList names;
    // Titles run from "physusedbytes" to "pagefreepct" in 15 entries, in the same order as the
    // three value sets joined below.
    for (const char *prefix : {"phys", "virt", "page"}) {
        for (const char *suffix : {"usedbytes", "totalbytes", "usedpct", "freebytes", "freepct"})
            names << QString::fromLatin1(prefix) + QString::fromLatin1(suffix);
    }
    SetStringArray(item.RawData.Titles, names);
    SetDataArray(item.RawData.RawValues,
                 MemoryPairValues(s.TotalPhys, s.AvailPhys) + MemoryPairValues(s.TotalVirtual, s.AvailVirtual)
                     + MemoryPairValues(s.TotalPageFile, s.AvailPageFile),
                 false);
}

void GetMemory(PConfigItem pItem)
{
    CollectMemory(*pItem, LiveMemoryReader());
}

TVarArray PagingRates(const TPagingBaseline &baseline, quint64 nowSeconds, const TPagingCounters &now)
{
    // No rates when either time is 0 or both fall in the same second. Collect still stores the
    // sample as the new baseline.
    if (nowSeconds == 0 || baseline.Seconds == 0 || nowSeconds == baseline.Seconds)
        return {};
    if (nowSeconds < baseline.Seconds)
        throw std::overflow_error("Paging sample time lies before the previous sample");
    const double seconds = double(nowSeconds - baseline.Seconds);
    // The subtraction is done in 32 bits, so a counter that wrapped still gives its true change.
    // For example, 5 after 0xFFFFFFFB gives 10. The rate is truncated toward zero.
    auto rate = [seconds](quint32 value, quint32 last) { return std::trunc(double(quint32(value - last)) / seconds); };
    const double faults = rate(now.PageFaults, baseline.Counters.PageFaults);
    const double hard = rate(now.Pages, baseline.Counters.Pages);
    const double input = rate(now.PagesInput, baseline.Counters.PagesInput);
    const double output = rate(now.PagesOutput, baseline.Counters.PagesOutput);
    double hit = 0, miss = 0;
    // A quiet interval without faults has no ratio to speak of: both show 0.
    if (faults > 0) {
        // Example: 1,000 faults over 10 seconds gives 100 per second. With 25 hard faults per
        // second, hit is 75 and miss is 25.
        hit = std::trunc((faults - hard) / faults * 100.0);
        miss = std::trunc(hard / faults * 100.0);
    }
    // Values below 1 show as 0. This also covers a negative hit when hard faults outnumber all
    // faults, for example hard 120 against faults 100.
    if (hit < 1)
        hit = 0;
    if (miss < 1)
        miss = 0;
    return {Variant::fromCurrency(faults), Variant::fromCurrency(hard), Variant::fromCurrency(input),
            Variant::fromCurrency(output), Variant::fromCurrency(hit), Variant::fromCurrency(miss)};
}

namespace {

// The four raw paging counters, in the order of TPagingCounters, as the query names them.
const QStringList PagingCounterNames = {QStringLiteral("PageFaultsPersec"), QStringLiteral("PagesPersec"),
                                        QStringLiteral("PagesInputPerSec"), QStringLiteral("PagesOutputPerSec")};

// Reads the counters; false when any of them has no value.
bool ReadPagingCounters(const WqlClassSet &classes, TPagingCounters &out)
{
    const TVarArray values = WmiQueryVal(classes, QStringLiteral("root\\cimv2"),
                                         QStringLiteral("select PageFaultsPersec,PagesPersec,PagesInputPerSec,PagesOutputPerSec from "
                                                        "Win32_PerfRawData_PerfOS_Memory"),
                                         PagingCounterNames);
    // The pointers follow the order of PagingCounterNames, so value i fills field i.
    quint32 *const fields[] = {&out.PageFaults, &out.Pages, &out.PagesInput, &out.PagesOutput};
    for (qsizetype i = 0; i < values.size(); ++i) {
        bool ok = false;
        const quint64 v = values.at(i).isEmptyOrNull() ? 0 : values.at(i).toUInt64(&ok, QLocale::c());
        if (!ok)
            return false;
        // The class gives them modulo 2^32 already.
        *fields[i] = quint32(v);
    }
    return true;
}

} // namespace

// A fixed clock, so the elapsed seconds can be chosen exactly.
void TPageFaults::Collect(TConfigItem &item, const WqlClassSet &classes, quint64 nowSeconds)
{
    Collect(item, classes, [nowSeconds] { return nowSeconds; });
}

void TPageFaults::Collect(TConfigItem &item, const WqlClassSet &classes, const std::function<quint64()> &seconds)
{
    const QString method = QStringLiteral("GetPageFaults");
    WriteLog(method, QString(), logDebug);
    // The counters and their time are read under the lock: a sample taken before waiting for
    // it could be older than the baseline another thread stores meanwhile.
    std::lock_guard<std::mutex> lock(m_mutex);
    TPagingCounters counters;
    // After a failed read the baseline stays, so the next successful sample measures over the
    // longer interval.
    if (!ReadPagingCounters(classes, counters)) {
        // No zeros: they would turn into a spike on the next sample. The reason is in the log.
        const QString error = QStringLiteral("No paging counters in Win32_PerfRawData_PerfOS_Memory");
        WriteLog(method, error, logError);
        item.RawData.LastError = error;
        return;
    }
    const quint64 now = seconds();
    // An overflow_error from PagingRates leaves this function before the baseline changes. The
    // lock_guard still releases the mutex.
    const TVarArray rates = PagingRates(m_baseline, now, counters);
    if (!rates.isEmpty()) {
        SetStringArray(item.RawData.Titles, {QStringLiteral("page_faults"), QStringLiteral("hard_faults"), QStringLiteral("pages_input_per_sec"),
                                               QStringLiteral("pages_output_per_sec"), QStringLiteral("read_hit_ratio"), QStringLiteral("read_miss_ratio")});
        SetDataArray(item.RawData.RawValues, rates, false);
    }
    // Stored even when no rates were produced, so the first call after a start or Stop only sets
    // the baseline.
    m_baseline.Seconds = now;
    m_baseline.Counters = counters;
}

void TPageFaults::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drops the stored sample in favour of a default-constructed baseline.
    m_baseline = TPagingBaseline();
}

TPageFaults &PageFaults()
{
    // Built on first use and shared by every page-fault item, so they all measure against one
    // baseline.
    static TPageFaults faults;
    return faults;
}

void GetPageFaults(PConfigItem pItem)
{
    // Time is passed in whole seconds of the tick count, so two samples within one second give no
    // values.
    PageFaults().Collect(*pItem, LinuxClasses(), [] { return TickCount64() / 1000; });
}

void StopMemoryProviders()
{
    PageFaults().Stop();
}
