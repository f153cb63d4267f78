/*
 * Renders an item's chart as plain text for a terminal. BarText draws one bar from a percentage,
 * and Sparkline maps a series' stored values onto eight block levels. ChartText chooses between
 * them by chart type: bar percentages come from BarChartValues, and a row's history comes from the
 * chart store by ChartRowKey.
 */
#include "engine/ChartText.h"

#include "core/ChartHistory.h"

#include <algorithm>

QString BarText(int percent, int cells)
{
    const int p = std::clamp(percent, 0, 100);
    // Integer division rounds down, so 75% of 10 cells fills 7.
    const int filled = p * cells / 100;
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(cells - filled, QLatin1Char('.')) +
           QStringLiteral("] ") + QString::number(p) + QLatin1Char('%');
}

QString Sparkline(const TTrend &trend, int series, int count)
{
    static const char16_t blocks[] = u"\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588";
    const int last = trend.Divisions();
    // The line starts at whichever is later: the series' first stored division, or `count`
    // divisions before the end. A short history therefore gives a shorter line.
    const int first = std::max(trend.FirstAssigned(series), last - count);
    const double low = double(trend.MinVal());
    const double range = double(trend.MaxVal()) - low;
    QString out;
    for (int i = first; i < last; ++i) {
        int level = 0;
        // Values are scaled by the trend's MinVal and MaxVal. With a range of 0 every value draws
        // at the lowest block, and the top value (8) is clamped to 7.
        if (range > 0)
            level = int(std::clamp((double(trend.Get(series, i)) - low) * 8 / range, 0.0, 7.0));
        out += QChar(blocks[level]);
    }
    return out;
}

QString ChartText(const TConfigItem &item, qsizetype row)
{
    const TChartData &c = item.ChartData;
    if (c.ChartType == ctNone || row < 0 || row >= item.RawData.RawValues.size())
        return QString();
    QStringList parts;
    if (c.ChartType == ctBar) {
        const TBarValues bars = BarChartValues(item, row);
        for (int i = 0; i < bars.count; ++i)
            parts << BarText(bars.percents[i]);
    } else if (c.Charts) {
        if (const TTrend *t = c.Charts->Find(ChartRowKey(item, row))) {
            for (int s = 0; s < t->NumSeries(); ++s) {
                const QString line = Sparkline(*t, s);
                if (!line.isEmpty())
                    parts << line;
            }
        }
    }
    return parts.join(QLatin1Char(' '));
}
