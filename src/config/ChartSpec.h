#pragma once

#include "config/LoadServices.h"
#include "core/ItemModel.h"

// The "chart" option of an item: its type word, then key:value settings (scale, max, min,
// series1-3, color1-3, threshold, width, height, points, border, row-id). Fills
// item.ChartData (its histories stay as they are) and, unless the item's "display" option
// already places the chart with "%chart%", gives the chart a value line of its own below the
// configured ones. Colours are expanded through `engine` first.
void AddChart(TConfigItem &item, const QString &spec, TLoadEngine &engine);

// The most values a chart keeps per series ("points" above it is logged and lowered).
constexpr qint32 MaxChartPoints = 10000;
