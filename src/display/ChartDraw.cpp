/*
 * Draws an item's history chart and its percentage bars with a QPainter, and works out where a
 * positioned chart goes. Each drawing entry first bounds its box. It then derives any missing
 * height from the item's text height, line spacing and the chart's height in rows, and paints
 * through PaintTrend or PaintPercentBar.
 */
#include "display/ChartDraw.h"

#include "core/ChartHistory.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "display/BarChartPaint.h"
#include "display/BgrColor.h"
#include "display/TrendPaint.h"
#include "engine/ChartValues.h"
#include "engine/Expressions.h"
#include "engine/UserVariables.h"

#include <QPainter>

#include <algorithm>

namespace {

// A frame one pixel wide just inside the box x1..x2-1, y1..y2-1.
void Frame(QPainter &p, int x1, int y1, int x2, int y2, qint32 colour)
{
    const QColor c = BgrToColor(colour);
    const int w = x2 - x1;
    const int h = y2 - y1;
    if (w <= 0 || h <= 0)
        return;
    p.fillRect(x1, y1, w, 1, c);
    p.fillRect(x1, y2 - 1, w, 1, c);
    p.fillRect(x1, y1, 1, h, c);
    p.fillRect(x2 - 1, y1, 1, h, c);
}

// A box within reach of any canvas: coordinates and sizes of at most 2^20 pixels, so that
// no edge overflows.
TChartBox Bounded(const TChartBox &b)
{
    constexpr int Limit = 1 << 20;
    return TChartBox{std::clamp(b.x, -Limit, Limit), std::clamp(b.y, -Limit, Limit), std::clamp(b.width, -1, Limit),
                     std::clamp(b.height, -1, Limit)};
}

// The height of ChartData.Height rows with the spacing between them, less `less` pixels. It is
// computed in 64 bits so the product cannot overflow, then kept within -1..2^20. Example: text
// height 14, spacing 2, three rows, less 1 gives 16 * 3 - 2 - 1 = 45.
int RowsHeight(const TConfigItem &item, int lineSpacing, int less)
{
    const qint64 h = qint64(item.TextHeight + lineSpacing) * item.ChartData.Height - lineSpacing - less;
    return int(std::clamp<qint64>(h, -1, 1 << 20));
}

} // namespace

void DrawChart(QPainter &painter, const TConfigItem &item, qsizetype row, const TChartBox &given, qint32 frameColour,
               qint32 backgroundColour, int lineSpacing)
{
    const TChartBox box = Bounded(given);
    WriteLog(QStringLiteral("DrawChart"), item.uid, logUI);
    if (!item.ChartData.Charts)
        return;
    const TTrend *trend = item.ChartData.Charts->Find(ChartRowKey(item, row));
    if (!trend)
        return;
    int height = box.height;
    // A one-row chart is one pixel less than the text height, e.g. 13 for a text height of 14.
    if (height < 1)
        height = item.ChartData.Height == 1 ? item.TextHeight - 1 : RowsHeight(item, lineSpacing, 1);
    if (height < 1 || box.width < 1)
        return;
    if (!item.ChartData.Border)
        frameColour = backgroundColour;
    PaintTrend(painter, *trend, QRect(box.x, box.y, box.width, height), frameColour, backgroundColour);
}

void DrawBarChart(QPainter &painter, const TConfigItem &item, qsizetype row, const TChartBox &given, qint32 frameColour,
                  qint32 backgroundColour, int orientation, int clientWidth, int lineSpacing)
{
    const TChartBox box = Bounded(given);
    WriteLog(QStringLiteral("DrawBarChart"), item.uid, logUI);
    // Rows outside the raw values have no bars.
    if (row < 0 || row >= item.RawData.RawValues.size())
        return;
    const TChartData &c = item.ChartData;
    const TBarValues values = BarChartValues(item, row);
    int thickness = box.height >= 1 ? box.height : RowsHeight(item, lineSpacing, 2);
    // The thickness is made even so two series split it equally: 13 becomes 12, six pixels each. A
    // negative odd value drops further and is turned away just below.
    thickness -= thickness & 1;
    if (thickness < 0 || box.x >= clientWidth - 5 || box.width < 1)
        return;
    // With two series each bar takes half the thickness; with one it takes all of it.
    const int each = values.count == 2 ? thickness / 2 : thickness;
    if (orientation == 0) {
        // The frame encloses the bars with a one-pixel margin on every side, hence thickness + 2
        // across and the bars inset by 1.
        if (c.Border)
            Frame(painter, box.x, box.y, box.x + box.width, box.y + thickness + 2, frameColour);
        for (int i = 0; i < values.count; ++i)
            PaintPercentBar(painter, QRect(box.x + 1, box.y + 1 + i * each, box.width - 2, each), values.percents[i],
                            values.threshold, backgroundColour, c.Color1, c.Color2, c.Color3, 0);
    } else if (orientation == 1) {
        // Upright bars swap the roles: box.width becomes the bars' length along y and the
        // thickness runs along x.
        if (c.Border)
            Frame(painter, box.x, box.y, box.x + thickness + 2, box.y + box.width, frameColour);
        for (int i = 0; i < values.count; ++i)
            PaintPercentBar(painter, QRect(box.x + 1 + i * each, box.y + 1, each, box.width - 2), values.percents[i],
                            values.threshold, backgroundColour, c.Color1, c.Color2, c.Color3, 1);
    }
}

TPlacedChart SetChartXY(const TConfigItem &item, int x, int y, int lineSpacing)
{
    WriteLog(QStringLiteral("SetChartXY"), item.uid, logDebug);
    TPlacedChart placed;
    placed.box.x = x;
    placed.box.y = y;
    placed.box.width = item.ChartData.Width;
    placed.heightRows = item.ChartData.Height;
    if (OptionExists(item, QStringLiteral("width")))
        placed.box.width = EvalInt(OptionText(item, QStringLiteral("width")), 100);
    if (OptionExists(item, QStringLiteral("height"))) {
        placed.box.height = EvalInt(OptionText(item, QStringLiteral("height")), 14);
        // A line spacing that leaves no room for a row counts rows of one pixel.
        int row = item.TextHeight + lineSpacing;
        if (row <= 0)
            row = 1;
        // Only whole rows of text count: 45 pixels at 16 per row give 2. Without a height option
        // box.height stays 0, so DrawChart derives it from the rows.
        placed.heightRows = placed.box.height / row;
    }
    placed.heightRows = std::max(placed.heightRows, 1);
    // Example: width 100 with 'c' moves x left by 50; with 'r', by 100.
    if (item.Align == QLatin1Char('c'))
        placed.box.x -= placed.box.width / 2;
    else if (item.Align == QLatin1Char('r'))
        placed.box.x -= placed.box.width;
    return placed;
}
