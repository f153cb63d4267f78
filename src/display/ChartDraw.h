#pragma once

#include "core/ItemModel.h"

class QPainter;

// Where and how large an item's charts are drawn; sizes in canvas pixels.
struct TChartBox
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0; // 0: from the item's row height and the chart's height in rows
};

// The history chart of value row `row` at `box`, in frame and background colours (BGR).
// Nothing without a history for the row's key. The height, when not given, is the chart's
// rows of text less one pixel; without a border the frame takes the background colour.
void DrawChart(QPainter &painter, const TConfigItem &item, qsizetype row, const TChartBox &box, qint32 frameColour,
               qint32 backgroundColour, int lineSpacing);

// The percentage bars of value row `row` (series 1 and 2) at `box`: horizontal bars for
// orientation 0, upright ones for 1, nothing for others or when the box starts within five
// pixels of the client's right edge. `box.height` is the bars' thickness (0: from the rows).
void DrawBarChart(QPainter &painter, const TConfigItem &item, qsizetype row, const TChartBox &box, qint32 frameColour,
                  qint32 backgroundColour, int orientation, int clientWidth, int lineSpacing);

// The place of a positioned CHART item anchored at x, y: its width and height from the
// chart, or from the item's "width" (default 100) and "height" (pixels, default 14) options,
// moved left by half or all of the width for the alignments 'c' and 'r'. `heightRows` is the
// chart's height in rows of text (at least 1).
struct TPlacedChart
{
    TChartBox box;
    int heightRows = 1;
};
TPlacedChart SetChartXY(const TConfigItem &item, int x, int y, int lineSpacing);
