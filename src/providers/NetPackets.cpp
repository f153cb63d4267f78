#include "providers/NetPackets.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/Ticks.h"

#include <exception>

namespace {

void SetInOutNames(TConfigItem &item)
{
    SetStringArray(item.RawData.Titles, {QStringLiteral("in"), QStringLiteral("out")});
}

} // namespace

void CollectIpStatistics(TConfigItem &item, const std::optional<TIpStatistics> &stats)
{
    const QString method = QStringLiteral("GetIPStatistics");
    WriteLog(method, QString(), logDebug);
    const qint64 mtu = OptionInt64(item, QStringLiteral("mtu"), 0);
    item.RawData.RawValues.clear();
    SetInOutNames(item);
    if (!stats) {
        item.RawData.LastError = QStringLiteral("the IP statistics cannot be read");
        return;
    }
    quint64 in = stats->InReceives;
    quint64 out = stats->OutRequests;
    if (mtu > 0) {
        in *= quint64(mtu);
        out *= quint64(mtu);
    }
    SetDataArray(item.RawData.RawValues, {Variant(in), Variant(out)}, false);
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
    const std::optional<TIpStatistics> stats = read();
    CollectLocked(item, stats, seconds());
}

void TPacketRateBaseline::CollectLocked(TConfigItem &item, const std::optional<TIpStatistics> &stats, quint64 nowSeconds)
{
    const QString method = QStringLiteral("GetIPStatisticsRate");
    WriteLog(method, QString(), logDebug);
    const qint64 mtu = OptionInt64(item, QStringLiteral("mtu"), 0);
    item.RawData.RawValues.clear();
    SetInOutNames(item);
    if (!stats) {
        item.RawData.LastError = QStringLiteral("the IP statistics cannot be read");
        return;
    }
    // The kernel's counters are 64-bit: one below its baseline was reset, not wrapped.
    const bool wentBack = stats->InReceives < m_in || stats->OutRequests < m_out;
    if (nowSeconds != 0 && m_time != 0 && nowSeconds > m_time && !wentBack) {
        const quint64 seconds = nowSeconds - m_time;
        quint64 in = (stats->InReceives - m_in) / seconds;
        quint64 out = (stats->OutRequests - m_out) / seconds;
        if (mtu > 0) {
            in *= quint64(mtu);
            out *= quint64(mtu);
        }
        SetDataArray(item.RawData.RawValues, {Variant(in), Variant(out)}, false);
    } else if (wentBack && m_time != 0) {
        WriteLog(method, QStringLiteral("the packet counters went back; measuring from the new values"), logInfo);
    }
    m_time = nowSeconds;
    m_in = stats->InReceives;
    m_out = stats->OutRequests;
}

TPacketRateBaseline &PacketRateBaseline()
{
    static TPacketRateBaseline baseline;
    return baseline;
}

void GetIPStatisticsRate(PConfigItem pItem)
{
    if (pItem)
        PacketRateBaseline().Collect(*pItem, [] { return ReadIpStatistics(); }, [] { return TickCount64() / 1000; });
}
