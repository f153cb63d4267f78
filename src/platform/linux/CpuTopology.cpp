/*
 * Builds the processor layout from sysfs. The online list is parsed into CPU numbers, and each
 * CPU's topology files place it in a package and core, which are counted into totals and
 * per-package lists. Other readers take one CPU number and return its frequencies in MHz or its
 * caches, whose shared-CPU lists use the same list parser.
 */
#include "platform/CpuTopology.h"

#include "platform/linux/PseudoFile.h"

#include <QDir>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cctype>

// Turns lists such as "0-3,8,10-11" into sorted unique numbers (0,1,2,3,8,10,11); any malformed or
// descending range, or more than about 65536 numbers, empties the whole result.
QList<int> ParseCpuList(const QByteArray &list)
{
    QList<int> cpus;
    for (const QByteArray &part : list.trimmed().split(',')) {
        if (part.isEmpty())
            continue;
        const qsizetype dash = part.indexOf('-');
        bool ok1 = false, ok2 = true;
        const int a = (dash < 0 ? part : part.left(dash)).toInt(&ok1);
        const int b = dash < 0 ? a : part.mid(dash + 1).toInt(&ok2);
        // E.g. "3-1" fails on b < a, while "5" alone gives a = b = 5.
        if (!ok1 || !ok2 || a < 0 || b < a || b - a > 65535 || cpus.size() + (b - a) > 65536)
            return {};
        for (int c = a; c <= b; ++c)
            cpus.append(c);
    }
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    return cpus;
}

TCpuTopologyReader::TCpuTopologyReader(const QString &root) : m_root(root) {}

bool TCpuTopologyReader::Read(TCpuTopology &out, QString *error) const
{
    out = TCpuTopology();
    const QString base = RootedPath(m_root, "/sys/devices/system/cpu/");
    QByteArray online;
    QString why;
    if (!ReadPseudoFile(base + QStringLiteral("online"), online, &why, 65536)) {
        if (error)
            *error = QStringLiteral("Cannot read %1online: %2").arg(base, why);
        return false;
    }
    out.Online = ParseCpuList(online);
    // An empty or malformed list fails the read, so later steps can assume at least one CPU and at
    // least one package.
    if (out.Online.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1online holds no processor list").arg(base);
        return false;
    }
    QSet<int> packages;
    QSet<qint64> cores;
    QMap<int, TCpuPackage> byId;
    QMap<int, QSet<qint64>> coresById;
    for (int cpu : out.Online) {
        const QString topo = base + QStringLiteral("cpu%1/topology/").arg(cpu);
        bool okPackage = false, okCore = false;
        int package = ReadFirstLine(topo + QStringLiteral("physical_package_id")).value_or(QString()).toInt(&okPackage);
        const int core = ReadFirstLine(topo + QStringLiteral("core_id")).value_or(QString()).toInt(&okCore);
        // A package id of -1 means "unknown" (some virtual machines and architectures).
        if (!okPackage || package < 0)
            package = 0;
        packages.insert(package);
        // Core ids repeat across packages, so the key joins package and core id (package 1, core 3
        // gives 2^32 + 3); a CPU without a readable core id gets a key built from its own number.
        const qint64 coreKey = okCore ? (qint64(package) << 32) | quint32(core) : (qint64(1) << 62) | cpu;
        cores.insert(coreKey);
        TCpuPackage &p = byId[package];
        p.Id = package;
        p.Cpus.append(cpu);
        coresById[package].insert(coreKey);
    }
    for (auto it = byId.begin(); it != byId.end(); ++it) {
        // Counts distinct core keys, so hardware threads sharing a core count once.
        it->Cores = int(coresById.value(it.key()).size());
        out.PackageList.append(*it);
    }
    out.Packages = int(packages.size());
    out.Cores = int(cores.size());
    // Rounded up: 6 cores on 4 packages gives 2; Packages is at least 1 here.
    out.CoresPerPackage = (out.Cores + out.Packages - 1) / out.Packages;
    return true;
}

namespace {

// Rounds kilohertz to the nearest megahertz: 2399500 kHz gives 2400; nothing when unreadable or
// beyond 32 bits.
std::optional<quint32> KiloHertzAsMegaHertz(const QString &path)
{
    const std::optional<QString> text = ReadFirstLine(path);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const quint64 khz = text->toULongLong(&ok);
    if (!ok || (khz + 500) / 1000 > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32((khz + 500) / 1000);
}

} // namespace

// Each value is absent on its own when its file is missing or unreadable.
TCpuFrequency ReadCpuFrequency(int cpu, const QString &root)
{
    const QString base = RootedPath(root, "/sys/devices/system/cpu/") + QStringLiteral("cpu%1/cpufreq/").arg(cpu);
    TCpuFrequency f;
    f.CurrentMHz = KiloHertzAsMegaHertz(base + QStringLiteral("scaling_cur_freq"));
    f.MaxMHz = KiloHertzAsMegaHertz(base + QStringLiteral("cpuinfo_max_freq"));
    return f;
}

// Results are in KiB: "32K" gives 32, a bare "32" also 32, "1M" 1024, "2G" 2097152; a leading
// digit is required, so signs are rejected, and numbers above 2^40 give nothing.
std::optional<quint64> ParseCacheSize(const QByteArray &text)
{
    QByteArray t = text.trimmed();
    quint64 scale = 1;
    if (t.endsWith('K')) {
        t.chop(1);
    } else if (t.endsWith('M')) {
        t.chop(1);
        scale = 1024;
    } else if (t.endsWith('G')) {
        t.chop(1);
        scale = 1024 * 1024;
    }
    bool ok = false;
    const quint64 n = t.toULongLong(&ok);
    if (!ok || t.isEmpty() || !std::isdigit(static_cast<unsigned char>(t.front())) || n > (quint64(1) << 40))
        return std::nullopt;
    return n * scale;
}

QList<TCpuCache> ReadCpuCaches(int cpu, const QString &root)
{
    const QString base = RootedPath(root, "/sys/devices/system/cpu/") + QStringLiteral("cpu%1/cache/").arg(cpu);
    QList<TCpuCache> caches;
    // Sorted by name as text, so index10 would come between index1 and index2.
    const QStringList dirs = QDir(base).entryList({QStringLiteral("index*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &d : dirs) {
        const QString dir = base + d + QLatin1Char('/');
        const std::optional<QString> level = ReadFirstLine(dir + QStringLiteral("level"));
        const std::optional<QString> type = ReadFirstLine(dir + QStringLiteral("type"));
        const std::optional<QString> size = ReadFirstLine(dir + QStringLiteral("size"));
        if (!level || !type || !size)
            continue;
        TCpuCache c;
        bool ok = false;
        c.Level = level->toInt(&ok);
        const std::optional<quint64> kib = ParseCacheSize(size->toLatin1());
        // Entries with a level below 1, an unusable size, or an empty type are skipped.
        if (!ok || c.Level <= 0 || !kib || type->isEmpty())
            continue;
        c.Type = *type;
        c.SizeKiB = *kib;
        c.SharedCpus = ParseCpuList(ReadFirstLine(dir + QStringLiteral("shared_cpu_list")).value_or(QString()).toLatin1());
        // Without a usable shared list, the cache counts as this CPU's alone.
        if (c.SharedCpus.isEmpty())
            c.SharedCpus = {cpu};
        caches.append(c);
    }
    return caches;
}
