#include "providers/ProcessCount.h"

#include "core/Logging.h"
#include "core/OptionStore.h"

#include <exception>

void CollectProcessCount(TConfigItem &item, const TProcessReader &reader)
{
    const QString method = QStringLiteral("GetProcessCount");
    WriteLog(method, QString(), logDebug);
    {
        item.RawData.RawValues.clear();
        SetStringArray(item.RawData.Titles,
                       {QStringLiteral("total_processes"), QStringLiteral("total_handles"), QStringLiteral("total_threads")});
        const QList<qint64> pids = reader.ListPids();
        if (pids.isEmpty()) {
            item.RawData.LastError = QStringLiteral("no processes found under %1").arg(reader.procRoot());
            return;
        }
        quint64 threads = 0;
        quint64 handles = 0;
        TProcessSample s;
        for (qint64 pid : pids) {
            if (!reader.ReadProcess(pid, pfHandles, s))
                continue;
            threads += s.Threads;
            // Only the descriptor tables this user may read count, as only the processes that
            // can be opened would.
            if (s.Handles > 0)
                handles += quint64(s.Handles);
        }
        SetDataArray(item.RawData.RawValues, {Variant(quint64(pids.size())), Variant(handles), Variant(threads)}, false);
    }
}

void GetProcessCount(PConfigItem pItem)
{
    if (pItem)
        CollectProcessCount(*pItem, TProcessReader());
}
