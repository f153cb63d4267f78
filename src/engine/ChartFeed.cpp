/*
 * Feeds each item's data rows into per-row trends of its chart history, and removes trends that
 * have been idle too long. UpdateChartData finds or creates a trend for each row by ChartRowKey,
 * applies that row's bounds and adds up to three series values. It stamps the trend with the
 * current second so GarbageCollection can tell how long the trend has gone without data. Charts of
 * type none or bar are not fed here.
 */
#include "engine/ChartFeed.h"

#include "config/ConfigNumbers.h"
#include "core/ChartHistory.h"
#include "core/Logging.h"
#include "core/MainThread.h"
#include "core/Ticks.h"
#include "engine/ChartValues.h"

#include <stdexcept>

namespace {

// Any other chart type is drawn as a line.
TTrendStyle StyleOf(TChartTyp type)
{
    switch (type) {
    case ctVbar:
        return tsBar;
    case ctVbarFilled:
        return tsBarFilled;
    case ctScatter:
        return tsScatter;
    case ctFilled:
        return tsFilled;
    case ct3d:
        return ts3D;
    default:
        return tsLine;
    }
}

TTrend &MakeTrend(TChartHistory &history, const TChartData &c, const QString &key)
{
    TTrend &t = history.Append(key);
    t.SetDivisions(c.Points);
    t.Style = StyleOf(c.ChartType);
    // The series count follows the highest series that is set: with only Series3 set, the trend
    // has 3 series and only colour 2 is set.
    t.SetNumSeries(0);
    const Variant *series[3] = {&c.Series1, &c.Series2, &c.Series3};
    const qint32 colours[3] = {c.Color1, c.Color2, c.Color3};
    for (int k = 0; k < 3; ++k) {
        if (!ChartSettingSet(*series[k]))
            continue;
        t.SetNumSeries(k + 1);
        t.SetColors(k, colours[k]);
    }
    return t;
}

// A bound (max or min) for the row: an integer as it is, a text expanded and read as an
// integer.
std::optional<qint64> Bound(const TConfigItem &item, qsizetype row, const Variant &setting)
{
    if (!ChartSettingSet(setting))
        return std::nullopt;
    if (!setting.isString())
        return setting.toInt64();
    // A text bound is expanded for this row. A result that is not an integer throws, and
    // UpdateChartData catches it.
    const QString text = ExpandForRow(item, row, setting.toString()).trimmed();
    qint64 v = 0;
    if (!ParseConfigInt64(text, &v))
        throw std::runtime_error("not an integer: " + text.toStdString());
    return v;
}

} // namespace

void UpdateChartData(TConfigItem &item)
{
    if (ApplicationTerminating())
        return;
    const TChartData &c = item.ChartData;
    if (c.ChartType == ctNone || c.ChartType == ctBar)
        return;
    WriteLog(QStringLiteral("UpdateChartData"), item.uid, logUI);
    const TDataArray &rows = item.RawData.RawValues;
    // With more than one row, a row id has to be set and must not be the number 0; otherwise
    // nothing is charted.
    if (rows.size() > 1 && (!ChartSettingSet(c.RowId) || (!c.RowId.isString() && c.RowId.toInt64() == 0)))
        return;
    if (!item.ChartData.Charts)
        item.ChartData.Charts = std::make_shared<TChartHistory>();
    TChartHistory &history = *item.ChartData.Charts;
    // Whole seconds from the tick counter, the same scale that GarbageCollection compares against
    // nowSeconds.
    const qint32 now = qint32(TickCount64() / 1000);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QString key = ChartRowKey(item, r);
        TTrend *found = history.Find(key);
        TTrend &t = found ? *found : MakeTrend(history, c, key);
        try {
            if (const auto max = Bound(item, r, c.Max))
                t.SetMaxVal(*max);
            if (const auto min = Bound(item, r, c.Min))
                t.SetMinVal(*min);
            const Variant *series[3] = {&c.Series1, &c.Series2, &c.Series3};
            for (int k = 0; k < 3; ++k) {
                if (!ChartSettingSet(*series[k]))
                    continue;
                // A missing value counts as 0. The log2 scale is applied before the value is
                // truncated to an integer.
                double value = ChartSettingValue(item, r, *series[k], true).value_or(0);
                if (c.Scale == csLog2)
                    value = SignedLog2(value);
                t.Add(k, TruncateToInt64(value));
            }
            t.Tag = now;
        } catch (const std::exception &e) {
            WriteLog(QStringLiteral("UpdateChartData"), QStringLiteral("Invalid Chart Data ") + item.uid, e, logError);
            t.Tag = now;
            return;
        }
    }
}

void GarbageCollection(TConfigArray &items, qint64 nowSeconds)
{
    WriteLog(QStringLiteral("GarbageCollection"), QString(), logDebug);
    try {
        for (TConfigItem &item : items) {
            TChartHistory *history = item.ChartData.Charts.get();
            // Items with a background interval keep all their trends.
            if (!history || item.BackgroundInterval != 0)
                continue;
            // Runs backwards, so removing a trend does not shift the ones still to be checked.
            for (qsizetype i = history->size() - 1; i >= 0; --i) {
                const TTrend &t = history->at(i);
                // A trend stays while it is visible or has received data within the last
                // ChartIdleSeconds.
                if (t.Visible || nowSeconds - t.Tag <= ChartIdleSeconds)
                    continue;
                WriteLog(QStringLiteral("GarbageCollection"), item.ID, logUI);
                history->RemoveAt(i);
            }
        }
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("GarbageCollection"), QString(), e, logError);
    }
}
