// Cost of one NETSTATS run with 1,000 sockets of this process open: 500 loopback TCP
// connections (both ends) made by the benchmark, with and without per-connection counters.
// The run reads the four socket tables, walks every process's descriptors once to find the
// owners and updates the endpoint list.

#include "core/OptionStore.h"
#include "providers/NetStats.h"
#include "providers/ProcNetDriveProviders.h"
#include "core/Catalogue.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// Opens `pairs` loopback connections; the descriptors stay open for the program's run.
std::vector<int> OpenConnections(int pairs)
{
    std::vector<int> fds;
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur < rlim_t(pairs * 2 + 64)) {
        lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, rlim_t(pairs * 2 + 64));
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener, 1024) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return fds;
    fds.push_back(listener);
    for (int i = 0; i < pairs; ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (c < 0 || ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            break;
        const int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0)
            break;
        fds.push_back(c);
        fds.push_back(s);
    }
    return fds;
}

void BM_NetStats(benchmark::State &state, bool stats)
{
    static const std::vector<int> fds = OpenConnections(500);
    if (fds.size() < 1001) {
        state.SkipWithError("could not open 1,000 sockets");
        return;
    }
    RegisterProcNetDriveProviders();
    TConfigItem item = GetItemTemplate(QStringLiteral("NETSTATS"));
    SetOption(item, QStringLiteral("stats"), Variant(stats));
    TNetStats list;
    list.Collect(item, ReadOwnedSockets);
    for (auto _ : state) {
        list.Collect(item, ReadOwnedSockets);
        benchmark::DoNotOptimize(item.RawData.RawValues.data());
    }
    state.counters["rows"] = double(item.RawData.RawValues.size());
}

} // namespace

BENCHMARK_CAPTURE(BM_NetStats, endpoints, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NetStats, with_counters, true)->Unit(benchmark::kMillisecond);
