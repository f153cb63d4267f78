#pragma once

#include "core/ItemModel.h"

// Adds the values of a collection to the item's chart histories: one history per row key,
// made on the first feed with the chart's shape, series and colours. Nothing for bar charts
// (drawn from current values), nor for an item with several rows and no row-id. An error
// reading a series is logged and ends the update; the row keeps its history. Main thread.
void UpdateChartData(TConfigItem &item);

// Frees the histories not fed for a day (and not shown) of items without a background
// interval. `nowSeconds` is the tick in seconds. Main thread, after a repaint.
void GarbageCollection(TConfigArray &items, qint64 nowSeconds);
constexpr qint64 ChartIdleSeconds = 86400;
