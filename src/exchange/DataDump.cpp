/*
 * Implements DATADUMP. It copies the item list on the main thread, then writes the raw data of
 * each active, collected item into its own CSV file in the folder. The number of files written and
 * the time become the DATADUMP item's raw values.
 */
#include "exchange/DataDump.h"

#include "config/ConfigHome.h"
#include "core/Logging.h"
#include "core/MainThread.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "exchange/CsvWriter.h"

#include <QDir>

QString DumpFileName(const QString &folder, const TConfigItem &item)
{
    // The uid is preferred over the ID. Path separators become "_" so the name stays inside the
    // folder, and a leading dot is replaced too; for example, "../x" becomes ".._x" and then
    // "_._x".
    QString name = item.uid.isEmpty() ? item.ID : item.uid;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // The stamp has one-second precision. Two dumps of one item with the same collection time
    // share a file name, and WriteCsv appends to that file.
    const QString stamp = QDateTimeFromDateTime(item.RawData.CollectedTime).toString(QStringLiteral("yyyyMMddHHmmss"));
    return dir + name + QLatin1Char('_') + stamp + QStringLiteral(".csv");
}

int DumpItems(const QString &folder, const TConfigArray &items, QString &error)
{
    // An empty folder would become the root folder: refuse it.
    if (folder.trimmed().isEmpty() || !QDir().mkpath(folder)) {
        error = QStringLiteral("Failed to create directory: ") + folder;
        return 0;
    }
    int written = 0;
    for (const TConfigItem &item : items) {
        // Inactive items are skipped, as are items never collected and DATADUMP items themselves.
        // The test is written as !(t > 0), so a NaN time is skipped as well.
        if (!item.Active || !(item.RawData.CollectedTime > 0) ||
            item.ID.compare(QLatin1String("DATADUMP"), Qt::CaseInsensitive) == 0)
            continue;
        // Raw mode is used: one line per row of raw values.
        if (WriteCsv(DumpFileName(folder, item), item.RawData, false))
            ++written;
    }
    return written;
}

void GetDataDump(PConfigItem pItem)
{
    const QString method = QStringLiteral("GetDataDump");
    if (!pItem)
        return;
    TConfigItem &item = *pItem;
    WriteLog(method, QString(), logDebug);
    const QString written = OptionText(item, QStringLiteral("dir")).trimmed();
    // An empty option stays empty, and DumpItems then refuses it.
    const QString folder = written.isEmpty() ? QString() : ConfigFilePath(written);
    TConfigArray items;
    // The items are read on the main thread but only copied there; the files are written on this
    // thread.
    RunOnMainThread([&items] { items = ConfigItems(); });
    QString error;
    const int count = DumpItems(folder, items, error);
    // On error the item gets no titles and no values.
    if (!error.isEmpty()) {
        item.RawData.LastError = error;
        return;
    }
    SetStringArray(item.RawData.Titles, {QStringLiteral("items_written"), QStringLiteral("time_written")});
    SetDataArray(item.RawData.RawValues, {Variant(qint32(count)), Variant(Variant::fromDateTime(NowDateTime()).toString())}, false);
}
