#pragma once

#include <QList>
#include <QString>

#include <optional>

// One physical package (socket) and the online processors in it.
struct TCpuPackage
{
    int Id = 0;       // physical_package_id (0 when unknown)
    QList<int> Cpus;  // logical processor numbers, ascending
    int Cores = 0;    // distinct core_id values among them
};

// Processor topology of sysfs: online logical processors, physical cores and packages.
struct TCpuTopology
{
    QList<int> Online;      // logical processor numbers, ascending
    int Packages = 0;       // distinct physical_package_id values of the online processors
    int Cores = 0;          // distinct (package, core_id) pairs
    int CoresPerPackage = 0; // Cores / Packages, rounded up
    QList<TCpuPackage> PackageList; // by ascending Id
};

class TCpuTopologyReader
{
public:
    explicit TCpuTopologyReader(const QString &root = QStringLiteral("/"));
    // False, with the reason in *error, when the online list cannot be read. A processor
    // without topology files counts as its own core in package 0.
    bool Read(TCpuTopology &out, QString *error = nullptr) const;

private:
    QString m_root;
};

// The processor numbers of a kernel CPU list such as "0-3,8"; empty when it does not parse.
QList<int> ParseCpuList(const QByteArray &list);

// The clock of one processor from cpufreq, in MHz (rounded from the kernel's kHz); nothing
// where the kernel has no frequency driver for it (most virtual machines) or the file does
// not hold a number.
struct TCpuFrequency
{
    std::optional<quint32> CurrentMHz; // scaling_cur_freq
    std::optional<quint32> MaxMHz;     // cpuinfo_max_freq
};
TCpuFrequency ReadCpuFrequency(int cpu, const QString &root = QStringLiteral("/"));

// One cache a processor uses, from sysfs cpuN/cache/indexK.
struct TCpuCache
{
    int Level = 0;
    QString Type;          // "Data", "Instruction" or "Unified"
    quint64 SizeKiB = 0;
    QList<int> SharedCpus; // the processors that share this cache
};
// The caches of one processor that the kernel describes completely (level, type and size);
// empty when it describes none.
QList<TCpuCache> ReadCpuCaches(int cpu, const QString &root = QStringLiteral("/"));

// A cache size as sysfs writes it ("32K", "1024K", "2M"; a bare number counts as KiB), in KiB;
// nothing for other text.
std::optional<quint64> ParseCacheSize(const QByteArray &text);
