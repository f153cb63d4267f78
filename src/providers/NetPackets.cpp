/*
 * Fills the NETPACKETS and NETPACKETSRATE items from the IPv4 packet counters. Both go through
 * StartPacketItem, which resets the item, names its two values and gives the "mtu" multiplier;
 * SetInOut then writes the single row. The rate form keeps one process-wide baseline (a time and
 * the two counters) in PacketRateBaseline(), guarded by its lock. Each good reading replaces that
 * baseline, so values appear only from the second reading on, divided by the whole seconds between
 * the two readings.
 */
#include "providers/NetPackets.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/Ticks.h"

#include <exception>

namespace {

// The start both packet items share: logs, clears the rows and names the two values; the
// "mtu" option's multiplier (1 without it), or nothing when the statistics could not be read.
std::optional<quint64> StartPacketItem(TConfigItem &item, const QString &method, const std::optional<TIpStatistics> &stats)
{
    WriteLog(method, QString(), logDebug);
    const qint64 mtu = OptionInt64(item, QStringLiteral("mtu"), 0);
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles, {QStringLiteral("in"), QStringLiteral("out")});
    if (!stats) {
        item.RawData.LastError = QStringLiteral("the IP statistics cannot be read");
        return std::nullopt;
    }
    // An "mtu" of 0 or below, including the absent option's default of 0, multiplies by 1; with
    // mtu 1500, 10 packets are reported as 15000.
    return mtu > 0 ? quint64(mtu) : 1;
}

void SetInOut(TConfigItem &item, quint64 in, quint64 out, quint64 factor)
{
    SetDataArray(item.RawData.RawValues, {Variant(in * factor), Variant(out * factor)}, false);
}

} // namespace

void CollectIpStatistics(TConfigItem &item, const std::optional<TIpStatistics> &stats)
{
    const std::optional<quint64> factor = StartPacketItem(item, QStringLiteral("GetIPStatistics"), stats);
    if (factor)
        SetInOut(item, stats->InReceives, stats->OutRequests, *factor);
}

void GetIPStatistics(PConfigItem pItem)
{
    if (pItem)
        CollectIpStatistics(*pItem, ReadIpStatistics());
}

void TPacketRateBaseline::Collect(TConfigItem &item, const std::optional<TIpStatistics> &stats, quint64 nowSeconds)
{
    std::lock_guard<std::mutex> guard(m_lock);
    CollectLocked(item, stats, nowSeconds);
}

void TPacketRateBaseline::Collect(TConfigItem &item, const std::function<std::optional<TIpStatistics>()> &read,
                                  const std::function<quint64()> &seconds)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The reading happens inside the lock, so two concurrent callers cannot store their baselines
    // out of order.
    const std::optional<TIpStatistics> stats = read();
    CollectLocked(item, stats, seconds());
}

void TPacketRateBaseline::CollectLocked(TConfigItem &item, const std::optional<TIpStatistics> &stats, quint64 nowSeconds)
{
    const QString method = QStringLiteral("GetIPStatisticsRate");
    const std::optional<quint64> factor = StartPacketItem(item, method, stats);
    if (!factor)
        return;
    // The kernel's counters are 64-bit: one below its baseline was reset, not wrapped.
    const bool wentBack = stats->InReceives < m_in || stats->OutRequests < m_out;
    // Values need a nonzero clock, an earlier baseline and at least one whole second between them;
    // 1000 more packets over 4 s give 250 per second before the factor.
    if (nowSeconds != 0 && m_time != 0 && nowSeconds > m_time && !wentBack) {
        const quint64 seconds = nowSeconds - m_time;
        SetInOut(item, (stats->InReceives - m_in) / seconds, (stats->OutRequests - m_out) / seconds, *factor);
    } else if (wentBack && m_time != 0) {
        WriteLog(method, QStringLiteral("the packet counters went back; measuring from the new values"), logInfo);
    }
    // The baseline moves on in every case that reached here: a same-second reading or a reset
    // counter becomes the new start. A failed reading returns earlier and leaves the old baseline
    // in place.
    m_time = nowSeconds;
    m_in = stats->InReceives;
    m_out = stats->OutRequests;
}

TPacketRateBaseline &PacketRateBaseline()
{
    // A function-local static, so there is one baseline per process, created on first use.
    static TPacketRateBaseline baseline;
    return baseline;
}

void GetIPStatisticsRate(PConfigItem pItem)
{
    // The clock is the millisecond tick count cut down to whole seconds.
    if (pItem)
        PacketRateBaseline().Collect(*pItem, [] { return ReadIpStatistics(); }, [] { return TickCount64() / 1000; });
}
