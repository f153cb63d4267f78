#pragma once

#include "core/ItemModel.h"

#include <QByteArray>

#include <optional>

// What the data server's /metrics page shows of the items: a snapshot per served item (the same
// items /data?id= serves) that the main thread refreshes after every merge, so that the
// server's event loops never read the item list.

// Starts (or stops) keeping snapshots; while off, /metrics is not served and refreshes cost
// nothing.
void SetServedMetricsEnabled(bool enabled);
// Takes the snapshots of every served item of `items` (main thread; at server start).
void PublishServedMetrics(const TConfigArray &items);
// Refreshes the snapshot of one item just merged into `items` (main thread).
void UpdateServedMetrics(const TConfigArray &items, const TConfigItem &item);
void ClearServedMetrics();

// The page from the latest snapshots and the program's own figures; nothing while metrics are
// off. Any thread.
std::optional<QByteArray> CurrentMetricsPage();
