#pragma once

#include "core/ItemModel.h"

#include <memory>

class TProcThread;

// What one collection of an item hands back to the main thread: the fields the collector
// changes on its private copy (provider, processing, threaded runs). MergeCollected writes them
// into the shared record; no other field of the copy travels back.
struct TCollectedItem
{
    TItemData RawData;
    qint32 Hidden = 0;
    QList<TAlarmDisplayRecord> AlarmsDisplay;
    QList<bool> AlarmsActive;
    qint32 ColourLeft = 0;
    qint32 ColourRight = 0;
    std::shared_ptr<TProcThread> ProcThread;
    quint64 ProcStartTime = 0;
    quint64 ProcEndTime = 0;
    quint64 ProcRunTime = 0;
    quint64 ProcLastUpdate = 0;
    // An IMAGE item's picture: a new one when the provider loaded the file again.
    std::shared_ptr<const QImage> Image;
};

// The record of the collector's copy `item`.
TCollectedItem CollectedPart(const TConfigItem &item);

// Writes `collected` into the shared record `target`; the previous raw values are not kept
// there (LastRawValues becomes empty).
void MergeCollected(TConfigItem &target, TCollectedItem collected);
