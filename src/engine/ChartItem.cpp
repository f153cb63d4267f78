#include "engine/ChartItem.h"

#include "core/Logging.h"
#include "core/MainThread.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"

void GetChart(PConfigItem item)
{
    WriteLog(QStringLiteral("GetChart"), QString(), logDebug);
    const QString source =
        OptionText(*item, QStringLiteral("source-id"), OptionText(*item, QStringLiteral("data-id")));
    TItemData found;
    bool haveRow = false;
    // Other items live on the main thread: the source is copied there, in one hand-off, and
    // its implicitly shared values travel back.
    RunOnMainThread([&] {
        const TConfigItem *s = FindItemByUid(source);
        if (!s || s->RawData.RawValues.isEmpty())
            return;
        found.CollectedTime = s->RawData.CollectedTime;
        found.Titles = s->RawData.Titles;
        found.RawValues = {s->RawData.RawValues.first()};
        haveRow = true;
    });
    if (!haveRow)
        return;
    item->RawData.CollectedTime = found.CollectedTime;
    item->RawData.Titles = found.Titles;
    item->RawData.RawValues = found.RawValues;
}
