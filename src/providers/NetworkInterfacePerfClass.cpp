/*
 * Serves Win32_PerfFormattedData_Tcpip_NetworkInterface, the per-second traffic rates of each
 * interface. enumerate calls TInterfaceRates::Read. Under a mutex, Read takes the adapters and the
 * clock, compares each adapter's counters with the baseline stored under its name, and replaces
 * the whole baseline map at once. enumerate then pairs adapters and rates by position and wraps
 * each pair in an InterfacePerf, whose value() gives rates, raw error and discard counts, and the
 * link speed. The baselines live in the class object as a mutable member, so rates are measured
 * between successive queries of the same class instance.
 */
#include "core/Logging.h"
#include "providers/NetworkClasses.h"

#include <QHash>

#include <chrono>
#include <mutex>
#include <optional>

namespace {

// These follow the entries of Properties() one for one; value() switches on these numbers.
enum Prop {
    pBytesReceivedPersec, pBytesSentPersec, pBytesTotalPersec, pCaption, pCurrentBandwidth, pDescription, pName,
    pPacketsOutboundDiscarded, pPacketsOutboundErrors, pPacketsPersec, pPacketsReceivedDiscarded,
    pPacketsReceivedErrors, pPacketsReceivedPersec, pPacketsSentPersec,
};

// The list is built once, as a function-local static, and returned by reference.
const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    static const QList<WqlProperty> props = {
        {QStringLiteral("BytesReceivedPersec"), UInt64},
        {QStringLiteral("BytesSentPersec"), UInt64},
        {QStringLiteral("BytesTotalPersec"), UInt64},
        {QStringLiteral("Caption"), String},
        {QStringLiteral("CurrentBandwidth"), UInt64},
        {QStringLiteral("Description"), String},
        {QStringLiteral("Name"), String},
        {QStringLiteral("PacketsOutboundDiscarded"), UInt64},
        {QStringLiteral("PacketsOutboundErrors"), UInt64},
        {QStringLiteral("PacketsPersec"), UInt64},
        {QStringLiteral("PacketsReceivedDiscarded"), UInt64},
        {QStringLiteral("PacketsReceivedErrors"), UInt64},
        {QStringLiteral("PacketsReceivedPersec"), UInt64},
        {QStringLiteral("PacketsSentPersec"), UInt64},
    };
    return props;
}

// A rate is measured over at least this long; a query sooner than that after the baseline
// gets the rates measured at the baseline.
constexpr qint64 kMinimumIntervalMs = 1000;

// Per-second values; a fresh baseline carries all zeros.
struct TRates
{
    quint64 RxBytes = 0;
    quint64 TxBytes = 0;
    quint64 RxPackets = 0;
    quint64 TxPackets = 0;
};

struct TBaseline
{
    // The interface index when the baseline was taken; the same name with a different index is
    // treated as a new interface.
    int Index = 0;
    // A baseline kept during the minimum interval keeps its original time, so the measured span
    // grows until it reaches at least a second.
    qint64 TimeMs = 0;
    TNetCounters Counters;
    TRates Rates; // measured when this baseline was taken
};

// Checks only the four counters used for rates; any one of them being smaller means the counters
// restarted. Error and drop counters are not compared.
bool WentBack(const TNetCounters &now, const TNetCounters &before)
{
    return now.RxBytes < before.RxBytes || now.TxBytes < before.TxBytes || now.RxPackets < before.RxPackets ||
           now.TxPackets < before.TxPackets;
}

// `delta` counted over `ms` milliseconds, per second, without overflowing.
quint64 PerSecond(quint64 delta, qint64 ms)
{
    // Dividing before multiplying keeps delta * 1000 from overflowing. For example, delta 2500 and
    // ms 2000 give 1 * 1000 + 500 * 1000 / 2000 = 1250 per second. Callers pass only elapsed
    // values of at least kMinimumIntervalMs, so t is never 0.
    const quint64 t = quint64(ms);
    return delta / t * 1000 + delta % t * 1000 / t;
}

// The baselines of the interfaces, one per interface name, with their lock.
class TInterfaceRates
{
public:
    // Reads the interfaces and the clock while the baselines are held, so that a reading never
    // meets a baseline newer than itself; gives each interface's rates (none for an interface
    // without counters). False when the interfaces could not be read; the baselines stay.
    bool Read(const TNetAdapterSource &source, const TMonotonicClock &clock, QList<TNetAdapter> &adapters,
              QList<std::optional<TRates>> &rates, QString *error)
    {
        // The lock covers the source read and the clock read, so concurrent queries are serialized
        // and each sees the baselines left by the previous one.
        std::lock_guard<std::mutex> guard(m_lock);
        // On failure, the function returns before m_baselines is touched.
        if (!source(adapters, error))
            return false;
        const qint64 now = clock();
        // The replacement map: only adapters seen now, with counters, get an entry.
        QHash<QString, TBaseline> next;
        rates.clear();
        for (const TNetAdapter &a : std::as_const(adapters)) {
            // An adapter without counters gets no rates and no baseline, so when its counters
            // return it starts afresh at 0.
            if (!a.Counters) {
                rates << std::nullopt;
                continue;
            }
            const TNetCounters &c = *a.Counters;
            const auto old = m_baselines.constFind(a.Name);
            // An interface starts afresh in three cases: its name is new, its index changed, or a
            // counter went back. The log line is written only when an older baseline existed.
            if (old == m_baselines.constEnd() || old->Index != a.Index || WentBack(c, old->Counters)) {
                if (old != m_baselines.constEnd())
                    WriteLog(QStringLiteral("Win32_PerfFormattedData_Tcpip_NetworkInterface"),
                             QStringLiteral("%1: the counters restarted; measuring from the new values").arg(a.Name), logDebug);
                next.insert(a.Name, TBaseline{a.Index, now, c, {}});
                rates << TRates{};
                continue;
            }
            const qint64 elapsed = now - old->TimeMs;
            // For example, with a baseline at 10000 ms and a query at 10400 ms, elapsed is 400.
            // The old baseline is copied unchanged and its rates repeated, so a query at 11000 ms
            // measures over the full 1000 ms.
            if (elapsed < kMinimumIntervalMs) {
                next.insert(a.Name, *old);
                rates << old->Rates;
                continue;
            }
            // The subtractions cannot wrap, because WentBack has ruled out any decrease.
            const TRates r{PerSecond(c.RxBytes - old->Counters.RxBytes, elapsed),
                           PerSecond(c.TxBytes - old->Counters.TxBytes, elapsed),
                           PerSecond(c.RxPackets - old->Counters.RxPackets, elapsed),
                           PerSecond(c.TxPackets - old->Counters.TxPackets, elapsed)};
            // The new baseline stores r, so queries within the next second repeat these rates.
            next.insert(a.Name, TBaseline{a.Index, now, c, r});
            rates << r;
        }
        // Interfaces that are gone leave with the old map.
        m_baselines.swap(next);
        return true;
    }

private:
    std::mutex m_lock;
    QHash<QString, TBaseline> m_baselines;
};

class InterfacePerf : public WqlObject
{
public:
    // Both are references to enumerate's lists, valid only while the object is visited.
    InterfacePerf(const TNetAdapter &a, const std::optional<TRates> &rates) : m_a(a), m_rates(rates) {}

    Variant value(int property) const override
    {
        switch (property) {
        case pName:
            return Variant(m_a.Name);
        case pCurrentBandwidth:
            // Bits per second; an unknown speed reads 0, not null.
            return Variant(quint64(m_a.SpeedBitsPerSec.value_or(0)));
        case pBytesReceivedPersec:
            return Rate(m_rates ? m_rates->RxBytes : 0);
        case pBytesSentPersec:
            return Rate(m_rates ? m_rates->TxBytes : 0);
        case pBytesTotalPersec:
            return Rate(m_rates ? m_rates->RxBytes + m_rates->TxBytes : 0);
        case pPacketsReceivedPersec:
            return Rate(m_rates ? m_rates->RxPackets : 0);
        case pPacketsSentPersec:
            return Rate(m_rates ? m_rates->TxPackets : 0);
        case pPacketsPersec:
            return Rate(m_rates ? m_rates->RxPackets + m_rates->TxPackets : 0);
        case pPacketsReceivedErrors:
            // These are the cumulative counter values, not rates; they are null when the adapter
            // has no counters.
            return Count(&TNetCounters::RxErrors);
        case pPacketsReceivedDiscarded:
            return Count(&TNetCounters::RxDropped);
        case pPacketsOutboundErrors:
            return Count(&TNetCounters::TxErrors);
        case pPacketsOutboundDiscarded:
            return Count(&TNetCounters::TxDropped);
        default:
            return Variant::null();
        }
    }

private:
    Variant Rate(quint64 v) const { return m_rates ? Variant(v) : Variant::null(); }
    // The pointer-to-member selects which counter field to read.
    Variant Count(quint64 TNetCounters::*field) const
    {
        return m_a.Counters ? Variant(quint64((*m_a.Counters).*field)) : Variant::null();
    }

    const TNetAdapter &m_a;
    const std::optional<TRates> &m_rates;
};

class InterfacePerfClass : public WqlClass
{
public:
    InterfacePerfClass(TNetAdapterSource source, TMonotonicClock clock)
        : m_source(std::move(source)), m_clock(std::move(clock))
    {
    }

    QString name() const override { return QStringLiteral("Win32_PerfFormattedData_Tcpip_NetworkInterface"); }
    QList<WqlProperty> properties() const override { return Properties(); }

    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        QList<TNetAdapter> adapters;
        QList<std::optional<TRates>> rates;
        QString error;
        if (!m_rates.Read(m_source, m_clock, adapters, rates, &error)) {
            WriteLog(name(), error, logDebug);
            return;
        }
        // The two lists have the same length, because Read appends exactly one rates entry per
        // adapter.
        for (qsizetype i = 0; i < adapters.size(); ++i) {
            const InterfacePerf object(adapters.at(i), rates.at(i));
            if (!visit(object))
                break;
        }
    }

private:
    const TNetAdapterSource m_source;
    const TMonotonicClock m_clock;
    // mutable because enumerate is const while Read must update the baselines.
    mutable TInterfaceRates m_rates;
};

} // namespace

std::shared_ptr<const WqlClass> MakeNetworkInterfacePerfClass(const QString &root, TNetAdapterSource source,
                                                              TMonotonicClock clock)
{
    if (!source)
        source = KernelNetAdapters(root, false);
    if (!clock) {
        // The steady clock's epoch is arbitrary; only the differences between readings are used.
        clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    }
    return std::make_shared<InterfacePerfClass>(std::move(source), std::move(clock));
}
