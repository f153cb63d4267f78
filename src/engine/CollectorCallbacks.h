#pragma once

#include "engine/Collector.h"

// The main-thread side of the collector: the due decision, the merge of a collected copy into
// ConfigItems, and logging with the item's uid. All run on the main thread.
void CollectorGetItemCount(int &itemCount);
void CollectorGetItem(int num, TConfigItem &item);
void CollectorSetItem(int num, TConfigItem &item);
void CollectorWriteLog(int num, const QString &method, const QString &info, TLogLevel level);
TCollectorCallbacks DefaultCollectorCallbacks();

// Whether `item` is due at tick `now` (page shown and interval elapsed, background interval,
// or global).
bool ItemDue(const TConfigItem &item, quint64 now, int currentPage);

// Tick of the last call from the collector; the watchdog restarts a collector silent for
// longer than CollectorSilenceLimit ms.
quint64 LastCollectorActivity();
void TouchCollectorActivity();
constexpr quint64 CollectorSilenceLimit = 180000;
