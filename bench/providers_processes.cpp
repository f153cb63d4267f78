// Cost of one TOPPROCESSCPU collection (over a /proc tree of 1000 processes and over the
// running machine) and of one PROCESSCOUNT collection, which walks every descriptor table.

#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "providers/ProcNetDriveProviders.h"
#include "providers/ProcessCount.h"
#include "providers/TopProcessCpu.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

// 1000 processes with the files a real /proc offers for them.
class TThousandProcesses
{
public:
    TThousandProcesses()
    {
        const QString proc = m_dir.path() + QStringLiteral("/proc");
        QDir().mkpath(proc);
        WriteFile(proc + QStringLiteral("/stat"), "cpu  100000 0 50000 800000 0 0 0 0 0 0\n");
        for (int i = 0; i < 1000; ++i) {
            const qint64 pid = 1000 + i;
            const QString d = proc + QStringLiteral("/%1").arg(pid);
            QDir().mkpath(d);
            const QByteArray name = "worker" + QByteArray::number(i % 37);
            WriteFile(d + QStringLiteral("/stat"),
                      QStringLiteral("%1 (%2) S 1 %1 %1 0 -1 4194304 %3 0 2 0 %4 %5 0 0 20 0 4 0 %6 100000000 2000 "
                                     "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n")
                          .arg(pid).arg(QString::fromLatin1(name)).arg(i * 10).arg(i * 3).arg(i).arg(5000 + i)
                          .toUtf8());
            WriteFile(d + QStringLiteral("/cmdline"), "/usr/bin/" + name + '\0' + "--serve" + '\0');
            WriteFile(d + QStringLiteral("/comm"), name + '\n');
            QFile::link(QStringLiteral("/usr/bin/") + QString::fromLatin1(name), d + QStringLiteral("/exe"));
        }
    }
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

TConfigItem TopItem()
{
    static const bool registered = [] {
        RegisterProcNetDriveProviders();
        return true;
    }();
    Q_UNUSED(registered);
    TConfigItem item = GetItemTemplate(QStringLiteral("TOPPROCESSCPU"));
    SetOption(item, QStringLiteral("maxrows"), Variant(QStringLiteral("5")));
    return item;
}

void BM_TopProcessCpu_1000ProcessTree(benchmark::State &state)
{
    static TThousandProcesses tree;
    TTopProcessCpuList list;
    const TProcessReader reader(tree.root());
    TConfigItem item = TopItem();
    for (auto _ : state) {
        list.Collect(item, reader);
        benchmark::DoNotOptimize(item.RawData.RawValues);
    }
    state.counters["processes"] = double(list.Entries().size());
}
BENCHMARK(BM_TopProcessCpu_1000ProcessTree)->Unit(benchmark::kMillisecond);

void BM_TopProcessCpu_LiveMachine(benchmark::State &state)
{
    TTopProcessCpuList list;
    const TProcessReader reader;
    TConfigItem item = TopItem();
    for (auto _ : state) {
        list.Collect(item, reader);
        benchmark::DoNotOptimize(item.RawData.RawValues);
    }
    state.counters["processes"] = double(list.Entries().size());
}
BENCHMARK(BM_TopProcessCpu_LiveMachine)->Unit(benchmark::kMillisecond);

void BM_ProcessCount_LiveMachine(benchmark::State &state)
{
    const TProcessReader reader;
    TConfigItem item = GetItemTemplate(QStringLiteral("PROCESSCOUNT"));
    for (auto _ : state) {
        CollectProcessCount(item, reader);
        benchmark::DoNotOptimize(item.RawData.RawValues);
    }
    state.counters["processes"] = item.RawData.RawValues.isEmpty() ? 0.0 : item.RawData.RawValues.at(0).at(0).toDouble();
    state.counters["handles"] = item.RawData.RawValues.isEmpty() ? 0.0 : item.RawData.RawValues.at(0).at(1).toDouble();
}
BENCHMARK(BM_ProcessCount_LiveMachine)->Unit(benchmark::kMillisecond);

} // namespace
