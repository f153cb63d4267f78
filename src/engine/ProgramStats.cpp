/*
 * Keeps process-wide figures in one function-local static: a histogram of collector pass times and
 * a count of configuration loads. Buckets and sum share a mutex, while the load count is atomic.
 * Readers receive cumulative counts built from the per-bucket counts.
 */
#include "engine/ProgramStats.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {
struct TStats
{
    std::mutex Lock;
    std::array<quint64, CollectorPassBounds.size() + 1> Buckets{}; // per bucket, not cumulative
    double Sum = 0;
    std::atomic<quint64> Loads{0};
};

TStats &Stats()
{
    static TStats stats;
    return stats;
}
} // namespace

void RecordCollectorPass(double seconds)
{
    // Written as !(x >= 0) so that NaN is counted as 0 along with negatives.
    if (!(seconds >= 0))
        seconds = 0;
    // lower_bound picks the first bound not below the value, so a value equal to a bound goes into
    // that bucket. Examples: 0.3 lands in index 6 (bound 0.5), and 40 lands in index 12, the
    // unbounded bucket.
    const auto at = std::lower_bound(CollectorPassBounds.begin(), CollectorPassBounds.end(), seconds);
    TStats &s = Stats();
    std::lock_guard<std::mutex> guard(s.Lock);
    ++s.Buckets[size_t(at - CollectorPassBounds.begin())];
    s.Sum += seconds;
}

TPassHistogram CollectorPasses()
{
    TStats &s = Stats();
    TPassHistogram h;
    std::lock_guard<std::mutex> guard(s.Lock);
    quint64 total = 0;
    for (size_t i = 0; i < s.Buckets.size(); ++i) {
        total += s.Buckets[i];
        h.Cumulative[i] = total;
    }
    h.Count = total;
    h.SumSeconds = s.Sum;
    return h;
}

void CountConfigLoad()
{
    ++Stats().Loads;
}

quint64 ConfigReloads()
{
    const quint64 loads = Stats().Loads;
    // Three loads give 2 reloads.
    return loads > 0 ? loads - 1 : 0;
}

void ResetProgramStats()
{
    TStats &s = Stats();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.Buckets.fill(0);
    s.Sum = 0;
    s.Loads = 0;
}
