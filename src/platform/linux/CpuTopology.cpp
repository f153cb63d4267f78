#include "platform/CpuTopology.h"

#include "platform/linux/PseudoFile.h"

#include <QSet>

#include <algorithm>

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
    if (out.Online.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1online holds no processor list").arg(base);
        return false;
    }
    QSet<int> packages;
    QSet<qint64> cores;
    for (int cpu : out.Online) {
        const QString topo = base + QStringLiteral("cpu%1/topology/").arg(cpu);
        bool okPackage = false, okCore = false;
        int package = ReadFirstLine(topo + QStringLiteral("physical_package_id")).value_or(QString()).toInt(&okPackage);
        const int core = ReadFirstLine(topo + QStringLiteral("core_id")).value_or(QString()).toInt(&okCore);
        // A package id of -1 means "unknown" (some virtual machines and architectures).
        if (!okPackage || package < 0)
            package = 0;
        packages.insert(package);
        cores.insert(okCore ? (qint64(package) << 32) | quint32(core) : (qint64(1) << 62) | cpu);
    }
    out.Packages = int(packages.size());
    out.Cores = int(cores.size());
    out.CoresPerPackage = (out.Cores + out.Packages - 1) / out.Packages;
    return true;
}
