/*
 * Collects the PHYSICALDRIVES item through the WQL engine over a class set. It reads every named
 * Win32_DiskDrive row into a TPhysicalDriveItem, and rows whose numbers do not parse are dropped.
 * For each record it then follows two associations, drive to partitions and partition to logical
 * disks, to build two '|'-joined texts. Last, it writes one row of fifteen values per record under
 * fixed titles. One process-wide mutex is held for the whole collection, and the overloads differ
 * only in which class set they query: the one given, a drive reader's disk classes, or the Linux
 * classes.
 */
#include "providers/PhysicalDrives.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "engine/Placeholders.h"
#include "providers/DiskClasses.h"
#include "providers/LinuxClasses.h"
#include "providers/WqlEngine.h"

#include <QHash>

#include <exception>
#include <mutex>
#include <optional>

namespace {

// The list is rebuilt on every run; the lock keeps two runs from interleaving.
std::mutex &PhysicalDriveLock()
{
    // A function-local static is built once on first use, and the language makes that first
    // construction thread-safe.
    static std::mutex lock;
    return lock;
}

// The columns of a result by property name, ignoring letter case.
class Columns
{
public:
    // Folding the case lets "name" and "Name" find the same column; with two columns of the same
    // folded name, QHash::insert keeps the later index.
    explicit Columns(const WqlResult &result)
    {
        for (int i = 0; i < result.columns.size(); ++i)
            m_index.insert(result.columns.at(i).name.toCaseFolded(), i);
    }

    // The value of `name` in `row`; null when the result has no such column.
    Variant value(const TVarArray &row, const char *name) const
    {
        // -1 marks an unknown column, and the size check also covers a row shorter than the column
        // list; both give null.
        const int i = m_index.value(QString::fromLatin1(name).toCaseFolded(), -1);
        return i >= 0 && i < row.size() ? row.at(i) : Variant::null();
    }

private:
    QHash<QString, int> m_index;
};

// A property as text: "<empty>" for a null value.
QString PropertyText(const Variant &v)
{
    // Because a null value turns into "<empty>", the numeric parsers below fail on it instead of
    // reading 0.
    return v.isEmptyOrNull() ? QStringLiteral("<empty>") : v.toString(QLocale::c());
}

// A property as an unsigned 16-bit number; an error text when it is not one.
std::optional<quint16> Unsigned16(const Variant &v, const char *name, QString &error)
{
    bool ok = false;
    // For example "512" gives 512, "70000" is out of range, and a null property becomes "<empty>",
    // which does not parse.
    const qint64 n = PropertyText(v).toLongLong(&ok);
    if (!ok || n < 0 || n > 0xFFFF) {
        // Each failing call overwrites `error`, so after several calls only the last failing
        // property is reported.
        error = QStringLiteral("%1: \"%2\" is not a value of 0 to 65535").arg(QLatin1String(name), PropertyText(v));
        return std::nullopt;
    }
    return quint16(n);
}

// The text of a key in an object path: backslashes doubled and quotes escaped.
QString KeyText(QString key)
{
    // Backslashes go first; done after the quotes, the backslash added before each quote would be
    // doubled too.
    key.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    key.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return key;
}

bool HasText(const Variant &v)
{
    // Text that is present but empty counts as missing here, just like null.
    return !v.isEmptyOrNull() && !v.toString(QLocale::c()).isEmpty();
}

// Reads the disk drives into `list`: one record per object with a name (an object of the
// same name refreshes its record).
void GetDiskDrives(const WqlClassSet &classes, QList<TPhysicalDriveItem> &list)
{
    const QString method = QStringLiteral("PhysicalDrives.GetDiskDrives");
    WriteLog(method, QString(), logDebug);
    // Clearing first means a failed query leaves an empty list, so no rows are written.
    list.clear();
    const WqlResult r = RunWqlText(classes, QStringLiteral("select * from Win32_DiskDrive"));
    if (!r.error.isEmpty()) {
        WriteLog(method, r.error, logError);
        return;
    }
    const Columns c(r);
    for (const TVarArray &row : r.rows) {
        const Variant name = c.value(row, "Name");
        // A row without a name cannot be matched or reported, so it is skipped without a log
        // entry.
        if (!HasText(name))
            continue;
        TPhysicalDriveItem d;
        d.Name = PropertyText(name);
        QString error;
        // All three are parsed before the check so that each is tried; a failure in one does not
        // stop the others from setting `error`.
        const std::optional<quint16> bytesPerSector = Unsigned16(c.value(row, "BytesPerSector"), "BytesPerSector", error);
        const std::optional<quint16> index = Unsigned16(c.value(row, "Index"), "Index", error);
        const std::optional<quint16> partitions = Unsigned16(c.value(row, "Partitions"), "Partitions", error);
        bool sizeOk = false;
        d.Size = PropertyText(c.value(row, "Size")).toLongLong(&sizeOk);
        // A Size failure is reported only when no 16-bit property failed first.
        if (!sizeOk && error.isEmpty())
            error = QStringLiteral("Size: \"%1\" is not a number").arg(PropertyText(c.value(row, "Size")));
        // Any failed number drops the whole drive and logs its name with the last error text.
        if (!bytesPerSector || !index || !partitions || !sizeOk) {
            WriteLog(method, d.Name + QStringLiteral(": ") + error, logError);
            continue;
        }
        d.BytesPerSector = *bytesPerSector;
        d.Index = *index;
        d.Partitions = *partitions;
        d.Caption = PropertyText(c.value(row, "Caption"));
        d.Description = PropertyText(c.value(row, "Description"));
        d.DeviceID = PropertyText(c.value(row, "DeviceID"));
        d.InterfaceType = PropertyText(c.value(row, "InterfaceType"));
        d.MediaType = PropertyText(c.value(row, "MediaType"));
        d.Model = PropertyText(c.value(row, "Model"));
        d.SerialNumber = PropertyText(c.value(row, "SerialNumber"));
        d.Status = PropertyText(c.value(row, "Status"));
        // A later row with the same name replaces the earlier record in place, so that drive keeps
        // its first position in the list.
        const auto same = std::find_if(list.begin(), list.end(), [&d](const TPhysicalDriveItem &e) { return e.Name == d.Name; });
        if (same != list.end())
            *same = d;
        else
            list.append(d);
    }
}

// Builds each record's texts of partitions and of the logical disks on them from the
// associations.
void GetPartitions(const WqlClassSet &classes, QList<TPhysicalDriveItem> &list)
{
    const QString method = QStringLiteral("PhysicalDrives.GetPartitions");
    WriteLog(method, QString(), logDebug);
    for (TPhysicalDriveItem &d : list) {
        // One association query per drive, keyed by its DeviceID escaped for the object path.
        const WqlResult parts = RunWqlText(
            classes, QStringLiteral("ASSOCIATORS OF {Win32_DiskDrive.DeviceID=\"%1\"} WHERE AssocClass = Win32_DiskDriveToDiskPartition")
                         .arg(KeyText(d.DeviceID)));
        // That drive's partition and logical-disk texts stay empty, and the other drives are still
        // processed.
        if (!parts.error.isEmpty()) {
            WriteLog(method, d.DeviceID + QStringLiteral(": ") + parts.error, logError);
            continue;
        }
        const Columns pc(parts);
        QString logical, partitions;
        for (const TVarArray &p : parts.rows) {
            const Variant name = pc.value(p, "Name");
            const Variant index = pc.value(p, "Index");
            const Variant size = pc.value(p, "Size");
            // Holds the last logical disk found on this partition; it stays empty when the
            // partition has no name or no disks.
            QString last;
            if (HasText(name)) {
                const WqlResult disks = RunWqlText(
                    classes, QStringLiteral("ASSOCIATORS OF {Win32_DiskPartition.DeviceID=\"%1\"} WHERE AssocClass = Win32_LogicalDiskToPartition")
                                 .arg(KeyText(name.toString(QLocale::c()))));
                // The error is logged, but the rows are still walked, so the partition entry below
                // is still written.
                if (!disks.error.isEmpty())
                    WriteLog(method, name.toString(QLocale::c()) + QStringLiteral(": ") + disks.error, logError);
                const Columns lc(disks);
                for (const TVarArray &l : disks.rows) {
                    const Variant disk = lc.value(l, "Name");
                    if (!HasText(disk))
                        continue;
                    last = disk.toString(QLocale::c());
                    // Each logical disk adds one entry built from its name, the partition index
                    // and the partition size, followed by '|'.
                    logical += ReplaceValuesOf(QStringLiteral("%1 #%2 : %3[1.0B]B"), {Variant(last), index, size}) + QLatin1Char('|');
                }
            }
            // Each partition adds an entry whether or not it has a name; with several logical
            // disks on it, only the last one appears here.
            partitions += ReplaceValuesOf(QStringLiteral("%1 : %2 %3[1.0B]B"), {index, Variant(last), size}) + QLatin1Char('|');
        }
        // Only one trailing separator exists, so one chop turns "a|b|" into "a|b".
        if (logical.endsWith(QLatin1Char('|')))
            logical.chop(1);
        if (partitions.endsWith(QLatin1Char('|')))
            partitions.chop(1);
        d.LogicalDisks = logical;
        d.PartitionList = partitions;
    }
}

} // namespace

// Logs before taking the lock, then holds the lock through the query and every write to `item`.
void CollectPhysicalDrives(TConfigItem &item, const WqlClassSet &classes)
{
    const QString method = QStringLiteral("PhysicalDrives.GetPhysicalDrives");
    WriteLog(method, QString(), logDebug);
    std::lock_guard<std::mutex> guard(PhysicalDriveLock());
    // The rows are cleared and the titles set before any query, so a failed query still leaves the
    // item with its titles and no rows.
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles,
                   {"name", "bytespersector", "caption", "description", "deviceid", "index", "interface_type",
                    "logical_disks", "media_type", "model", "num_partitions", "partition_list", "serial_number",
                    "size", "status"});
    QList<TPhysicalDriveItem> list;
    GetDiskDrives(classes, list);
    GetPartitions(classes, list);
    // std::as_const keeps the range loop from detaching the shared QList.
    for (const TPhysicalDriveItem &r : std::as_const(list)) {
        // The values follow the order of the titles above, one entry per title.
        SetDataArray(item.RawData.RawValues,
                     {Variant(r.Name), Variant(r.BytesPerSector), Variant(r.Caption), Variant(r.Description),
                      Variant(r.DeviceID), Variant(r.Index), Variant(r.InterfaceType), Variant(r.LogicalDisks),
                      Variant(r.MediaType), Variant(r.Model), Variant(r.Partitions), Variant(r.PartitionList),
                      Variant(r.SerialNumber), Variant(r.Size), Variant(r.Status)},
                     true);
    }
}

void CollectPhysicalDrives(TConfigItem &item, const TDriveReader &reader)
{
    // The temporary TDiskClasses lives until the end of this call, which covers the whole
    // collection.
    CollectPhysicalDrives(item, TDiskClasses(reader.Root()));
}

void GetPhysicalDrives(PConfigItem pItem)
{
    // A null item is ignored.
    if (pItem)
        CollectPhysicalDrives(*pItem, LinuxClasses());
}
