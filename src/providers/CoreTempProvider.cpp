/*
 * Fills the CORETEMP item's single row (temp, scale, core_count, cpu_count, cpu_name). It reads
 * from the block a monitoring program publishes under the given name. When no such block exists,
 * it reads the kernel's hardware monitors under the tree root instead. A block that exists but
 * cannot be read or evaluated ends the collection with its error on the item, with no fallback.
 * GetCoreTemp is the registered form over the live system, and CollectCoreTemp takes the root and
 * block name so another tree can be read.
 */
#include "providers/CpuProviders.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "platform/CoreTemp.h"
#include "platform/CpuInfo.h"
#include "platform/CpuTopology.h"

#include <climits>
#include <cmath>

namespace {

const QString MethodName = QStringLiteral("GetCoreTemp");

// The temperature monitors of the kernel, when no monitoring program publishes its block.
bool ReadingFromHwmon(const QString &root, TCoreTempReading &out)
{
    // False with `out` untouched when no core temperature is found. The reading is reset only
    // after a temperature is found, so a failed attempt leaves nothing half-filled.
    double highest = 0;
    if (!HighestCoreTemperature(ReadCpuHwmonChips(root), highest))
        return false;
    out = TCoreTempReading();
    out.Temperature = highest;
    TCpuTopology topology;
    QString error;
    // A topology that cannot be read is logged but does not fail the reading: the counts keep
    // their reset values and the temperature still goes out.
    if (TCpuTopologyReader(root).Read(topology, &error)) {
        out.CoresPerPackage = quint32(topology.CoresPerPackage);
        out.Packages = quint32(topology.Packages);
    } else {
        WriteLog(MethodName, error, logError);
    }
    out.CpuName = ReadCpuTypeName(root);
    return true;
}

} // namespace

void CollectCoreTemp(TConfigItem &item, const QString &root, const QString &blockName)
{
    WriteLog(MethodName, QString(), logDebug);
    TCoreTempReading reading;
    QByteArray block;
    // Set by ReadCoreTempBlock so that a missing block (fall back to the monitors) can be told
    // from a present but unusable one (report its error).
    bool exists = false;
    QString error;
    if (ReadCoreTempBlock(blockName, block, &exists, &error)) {
        if (!EvaluateCoreTempBlock(block, reading, &error)) {
            WriteLog(MethodName, error, logError);
            item.RawData.LastError = error;
            return;
        }
    } else if (exists) {
        // A block is there but unusable: say so rather than show other figures.
        WriteLog(MethodName, error, logError);
        item.RawData.LastError = error;
        return;
    } else if (!ReadingFromHwmon(root, reading)) {
        return;
    }
    // Truncated toward zero, then clamped into the qint32 range; NaN or infinity gives 0. Example:
    // 47.9 becomes 47 and -3.5 becomes -3.
    const double t = std::trunc(reading.Temperature);
    const qint32 temp = std::isfinite(t) ? qint32(qBound(double(INT_MIN), t, double(INT_MAX))) : 0;
    SetStringArray(item.RawData.Titles, {QStringLiteral("temp"), QStringLiteral("scale"), QStringLiteral("core_count"),
                                         QStringLiteral("cpu_count"), QStringLiteral("cpu_name")});
    // The scale comes from the reading's Fahrenheit flag. When the monitors were used, the core
    // and package counts come from the topology read there.
    SetDataArray(item.RawData.RawValues,
                 {Variant(temp), Variant(reading.Fahrenheit ? QStringLiteral("F") : QStringLiteral("C")),
                  Variant(reading.CoresPerPackage), Variant(reading.Packages), Variant(reading.CpuName)},
                 false);
}

void GetCoreTemp(PConfigItem pItem)
{
    // The live system: root "/" and the block name built into the program.
    CollectCoreTemp(*pItem, QStringLiteral("/"), QString::fromLatin1(CoreTempBlockName));
}
