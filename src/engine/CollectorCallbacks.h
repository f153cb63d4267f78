#pragma once

#include "engine/Collector.h"

// The main-thread side of the collector: the due decision, the merge of a collected copy into
// ConfigItems, and logging with the item's uid. All run on the main thread.
void CollectorGetItemCount(int &itemCount);
// A copy of item `num` when it is to be collected now: due (ItemDue), active, with a provider.
// The copy carries no chart histories.
std::optional<TConfigItem> CollectorGetItem(int num);
// Merges a collection of item `num` (MergeCollected), feeds its chart histories, applies an
// IF item's result to the items it governs and tells `outputs` (may be null).
void CollectorSetItem(int num, const TCollectedItem &collected, TItemOutputs *outputs = nullptr);
void CollectorWriteLog(int num, const QString &method, const QString &info, TLogLevel level);
TCollectorCallbacks DefaultCollectorCallbacks(TItemOutputs *outputs = nullptr);

// Whether `item` is due at tick `now` (page shown and interval elapsed, background interval,
// global, or asked for by the user: CollectNow).
bool ItemDue(const TConfigItem &item, quint64 now, int currentPage);

// Tick of the last call from the collector; the watchdog restarts a collector silent for
// longer than CollectorSilenceLimit ms.
quint64 LastCollectorActivity();
void TouchCollectorActivity();
constexpr quint64 CollectorSilenceLimit = 180000;
