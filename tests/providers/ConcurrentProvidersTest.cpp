#include "providers/SystemProviderSupport.h"

#include "core/Ticks.h"
#include "providers/LinuxClasses.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// Threaded items run providers side by side; the shared baselines and the sampler must hold
// up (this runs under the sanitizers too).
TEST(SharedBaselines, ProvidersCalledFromSeveralThreads)
{
    TFreshProviders fresh;
    RegisterSystemProviders();
    // The load figures measure from the start; processor time passes with the clock, so after
    // 400 ms every item has a window worth measuring and must give its row.
    StartSystemProviders();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&bad] {
            for (int i = 0; i < 40; ++i) {
                for (const char *keyword : {"CPU", "CPUUSAGE", "CPUCOUNT", "MEMORY", "PAGEFAULTS", "OSBUILD2"}) {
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

// A rate provider takes its sample and its time while it holds the baseline: a thread that
// read the clock and then waited for the lock would store an older sample over a newer one.
// The threads run across two changes of the whole second, where that shows.
TEST(SharedBaselines, RateSamplesFromSeveralThreadsKeepTheirOrder)
{
    TFreshProviders fresh;
    RegisterSystemProviders();
    const quint64 until = (TickCount64() / 1000 + 2) * 1000 + 100;
    std::atomic<int> errors{0};
    std::mutex firstLock;
    QString first;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            while (TickCount64() < until) {
                TConfigItem item = GetItemTemplate(QStringLiteral("PAGEFAULTS"));
                item.Proc(&item);
                if (!item.RawData.LastError.isEmpty()) {
                    ++errors;
                    std::lock_guard<std::mutex> lock(firstLock);
                    if (first.isEmpty())
                        first = item.RawData.LastError;
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(errors.load(), 0) << first.toStdString();
}

// WMI items on several threads query the one class set of the machine at once: every class,
// those keeping rate baselines included, answers each of them (this runs under the sanitizers).
TEST(SharedBaselines, EveryClassQueriedFromSeveralThreads)
{
    const QStringList names = LinuxClasses().classNames();
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                for (const QString &name : names) {
                    const WqlResult r = RunWqlText(LinuxClasses(), QStringLiteral("select * from ") + name);
                    if (!r.error.isEmpty())
                        ++errors;
                    for (const TVarArray &row : r.rows) {
                        if (row.size() != r.columns.size())
                            ++errors;
                    }
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(errors.load(), 0);
    EXPECT_GE(names.size(), 2);
}
