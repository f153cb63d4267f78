/*
 * Fills the PROCESSCOUNT item with one row: the number of processes listed, the sum of their
 * readable descriptors and the sum of their threads. All three come from one snapshot taken with
 * handles.
 */
#include "providers/ProcessCount.h"

#include "core/Logging.h"
#include "core/OptionStore.h"

#include <exception>

void CollectProcessCount(TConfigItem &item, TProcessTable &table)
{
    const QString method = QStringLiteral("GetProcessCount");
    WriteLog(method, QString(), logDebug);
    {
        item.RawData.RawValues.clear();
        SetStringArray(item.RawData.Titles,
                       {QStringLiteral("total_processes"), QStringLiteral("total_handles"), QStringLiteral("total_threads")});
        const std::shared_ptr<const TProcessSnapshot> snapshot = table.Take(pfHandles);
        // The titles stay set, but no row is written; the error names the proc root that was read.
        if (snapshot->Listed == 0) {
            item.RawData.LastError = QStringLiteral("no processes found under %1").arg(table.Reader().procRoot());
            return;
        }
        quint64 threads = 0;
        quint64 handles = 0;
        for (const TProcessSample &s : snapshot->Processes) {
            threads += s.Threads;
            // Only the descriptor tables this user may read count, as only the processes that
            // can be opened would.
            if (s.Handles > 0)
                handles += quint64(s.Handles);
        }
        // The process count comes from the snapshot's Listed value, not from counting the samples.
        SetDataArray(item.RawData.RawValues, {Variant(quint64(snapshot->Listed)), Variant(handles), Variant(threads)}, false);
    }
}

void CollectProcessCount(TConfigItem &item, const TProcessReader &reader)
{
    // A table built for this call only, read once.
    TProcessTable once(reader);
    CollectProcessCount(item, once);
}

void GetProcessCount(PConfigItem pItem)
{
    // A null item is ignored.
    if (pItem)
        CollectProcessCount(*pItem, ProcessTable());
}
