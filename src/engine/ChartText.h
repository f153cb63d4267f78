#pragma once

#include "core/ItemModel.h"
#include "core/Trend.h"
#include "engine/ChartValues.h"

#include <QString>

// Charts as text, for a terminal.

// One percentage bar of `cells` cells: "[#######...] 70%".
QString BarText(int percent, int cells = 10);
// The last `count` stored values of one series as block characters from the range's bottom
// (▁) to its top (█); empty when nothing is stored.
QString Sparkline(const TTrend &trend, int series, int count = 20);
// The chart of value row `row` of the item: its bars, or a sparkline per series of the row's
// history (blank-separated); empty when there is nothing to show.
QString ChartText(const TConfigItem &item, qsizetype row);
