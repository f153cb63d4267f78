/*
 * Fills the CPUUSAGE and CPUCOUNT items. CPUUSAGE takes the sampler's per-processor percentages
 * and writes one row per selected processor: its index and the truncated percentage. CPUCOUNT
 * reports the online processors of a tree's topology beside the sampler's counter count. The
 * Collect forms take their sampler, and for the count the root; the Get forms use the process-wide
 * sampler and "/".
 */
#include "providers/CpuProviders.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "platform/CpuTopology.h"
#include "providers/CoreUsage.h"

#include <cmath>
#include <unistd.h>

void CollectCpuUsage(TConfigItem &item, TCoreUsage &usage)
{
    const QString method = QStringLiteral("GetCpuUsage");
    WriteLog(method, QString(), logDebug);
    // A space is appended so the last number in the list also ends in a space for the match below.
    // Example: "0 2" becomes "0 2 ", and processors 0 and 2 match.
    const QString filter = GetOption(item, QStringLiteral("filter"), Variant(QString())).toString() + QLatin1Char(' ');
    // A negative value means no limit. A limit of 0 still shows one row, because the check comes
    // after the first row is added.
    const int maxRows = GetOption(item, QStringLiteral("maxrows"), Variant(qint32(-1))).toInt();
    const bool all = filter.trimmed().isEmpty();

    const QList<double> values = usage.Collect();
    // No figures yet (or none readable): the item keeps no rows.
    if (values.isEmpty())
        return;
    SetStringArray(item.RawData.Titles, {QStringLiteral("cpu"), QStringLiteral("usage")});
    int shown = 0;
    for (qsizetype j = 0; j < values.size(); ++j) {
        // "1 " also matches inside "11 ": the filter is a plain list of numbers.
        if (!all && !filter.contains(QString::number(j) + QLatin1Char(' ')))
            continue;
        // The index is the counter's position in the sampler's order, which need not equal the
        // processor's number.
        SetDataArray(item.RawData.RawValues, {Variant(qint32(j)), Variant(qint32(std::trunc(values[j])))}, true);
        ++shown;
        if (maxRows >= 0 && shown >= maxRows)
            break;
    }
}

void GetCpuUsage(PConfigItem pItem)
{
    CollectCpuUsage(*pItem, CoreUsage());
}

void CollectCpuCount(TConfigItem &item, const QString &root, TCoreUsage &usage)
{
    const QString method = QStringLiteral("GetCpuCount");
    WriteLog(method, QString(), logDebug);
    TCpuTopology topology;
    QString error;
    qint32 processors = 0;
    if (TCpuTopologyReader(root).Read(topology, &error)) {
        processors = qint32(topology.Online.size());
    } else {
        WriteLog(method, error, logError);
        // The live system's own count stands in for its topology; another tree has none.
        if (root != QLatin1String("/")) {
            item.RawData.LastError = error;
            return;
        }
        // sysconf returns -1 on failure; the floor of 1 keeps the count positive.
        processors = qint32(qMax(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
    }
    SetStringArray(item.RawData.Titles, {QStringLiteral("processor_count"), QStringLiteral("core_count")});
    // usage.Count() may start the sampler on this very call.
    SetDataArray(item.RawData.RawValues, {Variant(processors), Variant(qint32(usage.Count()))}, false);
}

void GetCpuCount(PConfigItem pItem)
{
    CollectCpuCount(*pItem, QStringLiteral("/"), CoreUsage());
}
