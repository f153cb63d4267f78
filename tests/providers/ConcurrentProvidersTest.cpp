#include "providers/SysitemsProviderSupport.h"

#include <atomic>
#include <thread>
#include <vector>

// Threaded items run providers side by side; the shared baselines and the sampler must hold
// up (this runs under the sanitizers too).
TEST(SharedBaselines, ProvidersCalledFromSeveralThreads)
{
    TSourcesGuard sources(QStringLiteral("/"));
    RegisterSystemProviders();
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&bad] {
            for (int i = 0; i < 40; ++i) {
                for (const char *keyword : {"CPU", "CPUUSAGE", "CPUCOUNT", "MEMORY", "PAGEFAULTS"}) {
                    TConfigItem item = GetItemTemplate(QString::fromLatin1(keyword));
                    item.Proc(&item);
                    const bool rates = QLatin1String(keyword) == QLatin1String("PAGEFAULTS");
                    if (!item.RawData.LastError.isEmpty() || (!rates && item.RawData.RawValues.isEmpty()))
                        ++bad;
                    for (const TVarArray &row : item.RawData.RawValues) {
                        if (row.size() != item.RawData.Titles.size())
                            ++bad;
                    }
                    const Variant cpu = Value(item, "cpu");
                    if (QLatin1String(keyword) == QLatin1String("CPU") && (cpu.toDouble() < 0 || cpu.toDouble() > 100))
                        ++bad;
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}
