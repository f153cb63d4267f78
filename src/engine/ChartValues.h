#pragma once

#include "core/ItemModel.h"

#include <QString>

#include <optional>

// The numbers a chart takes from an item's values, shared by the feeding of histories, the
// painted charts and the text charts of the console.

// `text` expanded for value row `row` of the item, as a display template is (placeholders,
// user variables, expressions); empty for a row the item does not have.
QString ExpandForRow(const TConfigItem &item, qsizetype row, const QString &text);

// The key of value row `row`: a text row-id expanded for the row, the n-th value of the row
// for an integer row-id n, else empty.
QString ChartRowKey(const TConfigItem &item, qsizetype row);

// A real number as a 64-bit integer: truncated, NaN as 0 and what lies beyond the 64-bit
// range as its nearest end.
qint64 TruncateToInt64(double value);

// log2 of a positive value, -log2(-v) of a negative one, 0 for 0: the log scale of a chart.
double SignedLog2(double v);

// A setting (max, min or a series) for row `row` as a real number: an integer as it is, an
// integer column n the n-th value of the row (nullopt when the row has no such value or it is
// null), a text expanded for the row. Throws std::runtime_error when a text or a value does
// not read as a number.
std::optional<double> ChartSettingValue(const TConfigItem &item, qsizetype row, const Variant &setting, bool column);

// A set chart setting: not empty and not an empty text.
bool ChartSettingSet(const Variant &setting);

// The current values of a percentage bar: one percentage (0 to 100) for each of series 1 and 2
// that is set and names a column above 0, and the threshold as a percentage of the maximum
// (-100 to 100). Without a maximum above 0 all of them are 0.
struct TBarValues
{
    int count = 0;       // bars to draw: 0, 1 or 2
    int percents[2] = {0, 0};
    int threshold = 0;
};
TBarValues BarChartValues(const TConfigItem &item, qsizetype row);
