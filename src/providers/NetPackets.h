#pragma once

#include "core/ItemModel.h"
#include "platform/NetStatistics.h"

#include <functional>
#include <mutex>
#include <optional>

// NETPACKETS: one row "in", "out" from the IPv4 counters, times "mtu" when it is > 0.
void CollectIpStatistics(TConfigItem &item, const std::optional<TIpStatistics> &stats);
void GetIPStatistics(PConfigItem pItem);

// The baseline shared by all NETPACKETSRATE items, with its own lock.
class TPacketRateBaseline
{
public:
    // `stats` is the current reading (none when it failed), `nowSeconds` whole seconds since
    // boot. The first reading, a reading in the same second as the baseline and a counter
    // that went back (a reset of the namespace's counters) give no values and start a new
    // baseline.
    void Collect(TConfigItem &item, const std::optional<TIpStatistics> &stats, quint64 nowSeconds);
    // The same with the reading and the clock taken while the baseline is held, so that a
    // reading never meets a baseline newer than itself.
    void Collect(TConfigItem &item, const std::function<std::optional<TIpStatistics>()> &read,
                 const std::function<quint64()> &seconds);

private:
    void CollectLocked(TConfigItem &item, const std::optional<TIpStatistics> &stats, quint64 nowSeconds);

    std::mutex m_lock;
    quint64 m_time = 0;
    quint64 m_in = 0;
    quint64 m_out = 0;
};

TPacketRateBaseline &PacketRateBaseline();
void GetIPStatisticsRate(PConfigItem pItem);
