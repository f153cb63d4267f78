/*
 * Turns an item's chart settings into numbers for one value row. A setting is a plain integer, a
 * 1-based column of the row, or a text expanded for the row through ExpandChain. ReadReal turns a
 * value into a double and throws when it does not parse. ChartRowKey keys the histories per row.
 * BarChartValues builds the two bar percentages and the threshold, and it catches those throws as
 * 0.
 */
#include "engine/ChartValues.h"

#include "engine/Expansion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

double ReadReal(const Variant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw std::runtime_error("not a number: " + v.toString().toStdString());
    return d;
}

} // namespace

double SignedLog2(double v)
{
    if (v > 0)
        return std::log2(v);
    if (v < 0)
        return -std::log2(-v);
    // This returns v itself for 0, and also for NaN, which fails both tests.
    return v;
}

bool ChartSettingSet(const Variant &setting)
{
    return !setting.isEmptyOrNull() && !(setting.isString() && setting.toString().isEmpty());
}

QString ExpandForRow(const TConfigItem &item, qsizetype row, const QString &text)
{
    if (row < 0 || row >= item.RawData.RawValues.size())
        return QString();
    TVarArray values = item.RawData.RawValues.at(row);
    return ExpandChain(item, text, values, QString(), QString());
}

QString ChartRowKey(const TConfigItem &item, qsizetype row)
{
    const Variant &id = item.ChartData.RowId;
    if (row < 0 || row >= item.RawData.RawValues.size() || !ChartSettingSet(id))
        return QString();
    if (id.isString())
        return ExpandForRow(item, row, id.toString());
    const TVarArray &values = item.RawData.RawValues.at(row);
    const qint64 n = id.toInt64();
    // The row-id counts columns from 1. With values {a, b, c}, n = 2 gives b, while 0 or 4 gives
    // an empty key.
    if (n < 1 || n > values.size())
        return QString();
    return values.at(qsizetype(n - 1)).toString();
}

qint64 TruncateToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is the first double beyond the range; -2^63 is in it.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    // -2^63 itself falls through to the cast, where it is exact.
    if (value < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

std::optional<double> ChartSettingValue(const TConfigItem &item, qsizetype row, const Variant &setting, bool column)
{
    if (!ChartSettingSet(setting))
        return std::nullopt;
    if (row < 0 || row >= item.RawData.RawValues.size())
        return std::nullopt;
    if (setting.isString())
        return ReadReal(Variant(ExpandForRow(item, row, setting.toString())));
    const qint64 n = setting.toInt64();
    // Without `column` (as for the max), the integer is the number itself.
    if (!column)
        return double(n);
    const TVarArray &values = item.RawData.RawValues.at(row);
    if (n < 1 || n > values.size())
        return std::nullopt;
    const Variant &v = values.at(qsizetype(n - 1));
    if (v.isEmptyOrNull())
        return std::nullopt;
    return ReadReal(v);
}

TBarValues BarChartValues(const TConfigItem &item, qsizetype row)
{
    const TChartData &c = item.ChartData;
    TBarValues out;
    double values[2] = {0, 0};
    const Variant *series[2] = {&c.Series1, &c.Series2};
    for (const Variant *s : series) {
        if (!ChartSettingSet(*s))
            continue;
        // A column before the first draws no bar.
        if (!s->isString() && s->toInt64() < 1)
            continue;
        double v = 0;
        try {
            v = ChartSettingValue(item, row, *s, true).value_or(0);
        } catch (const std::exception &) {
            v = 0;
        }
        // Only positive values are logged. Zero and negatives stay as read, unlike in SignedLog2.
        if (c.Scale == csLog2 && v > 0)
            v = std::log2(v);
        values[out.count++] = v;
    }
    double max = 0;
    try {
        max = ChartSettingValue(item, row, c.Max, false).value_or(0);
    } catch (const std::exception &) {
        max = 0;
    }
    // NaN fails `max > 0`. A missing, unreadable or infinite max leaves every percentage at 0, but
    // the bars stay counted.
    if (!(max > 0) || !std::isfinite(max))
        return out;
    auto percent = [max](double whole, double low) {
        // Only the whole part is used. With max 200, a value of 150.9 gives 150 * 100 / 200 = 75%.
        const double p = std::trunc(whole) * 100.0 / max;
        if (std::isnan(p))
            return 0;
        return int(std::clamp(std::trunc(p), low, 100.0));
    };
    for (int i = 0; i < out.count; ++i)
        out.percents[i] = percent(values[i], 0);
    // TValue is divided by 10000 first. With TValue 500000 and max 200 this gives 50 * 100 / 200 =
    // 25%, and it may go as low as -100.
    out.threshold = percent(double(c.TValue / 10000), -100);
    return out;
}
