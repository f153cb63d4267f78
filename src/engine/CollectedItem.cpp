#include "engine/CollectedItem.h"

#include "engine/ProcThread.h"

#include <utility>

namespace {

// Calls `copy(itemField, recordField)` once for every field of the record. The structured
// binding names each field of TCollectedItem: a field added to the record stops this from
// compiling until it is paired with its field of the item here, so neither direction can
// drop it.
template <class Item, class Record, class Copy>
void PairFields(Item &item, Record &record, Copy copy)
{
    auto &[rawData, hidden, alarmsDisplay, alarmsActive, colourLeft, colourRight, procThread, procStartTime, procEndTime,
           procRunTime, procLastUpdate, image] = record;
    copy(item.RawData, rawData);
    copy(item.Hidden, hidden);
    copy(item.AlarmsDisplay, alarmsDisplay);
    copy(item.AlarmsActive, alarmsActive);
    copy(item.ColourLeft, colourLeft);
    copy(item.ColourRight, colourRight);
    copy(item.ProcThread, procThread);
    copy(item.ProcStartTime, procStartTime);
    copy(item.ProcEndTime, procEndTime);
    copy(item.ProcRunTime, procRunTime);
    copy(item.ProcLastUpdate, procLastUpdate);
    copy(item.Image, image);
}

} // namespace

TCollectedItem CollectedPart(const TConfigItem &item)
{
    TCollectedItem collected;
    PairFields(item, collected, [](const auto &from, auto &to) { to = from; });
    return collected;
}

void MergeCollected(TConfigItem &target, TCollectedItem collected)
{
    PairFields(target, collected, [](auto &to, auto &from) { to = std::move(from); });
    target.RawData.LastRawValues.clear();
}
