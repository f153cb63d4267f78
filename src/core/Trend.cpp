/*
 * Keeps the last FDivisions values of each series in per-series ring buffers. Add clamps each
 * value to the bounds, first widening any bound that is automatic. Get reads by position: 0 is the
 * oldest slot and FDivisions-1 the newest, and slots never written read as 0 and lie before
 * FirstAssigned. A change in the number of series or divisions discards every stored value.
 */
#include "core/Trend.h"

#include <algorithm>

TTrend::TTrend()
{
    Reshape();
}

void TTrend::Reshape()
{
    Fvals.assign(size_t(FNumSeries), TSeries{});
    for (TSeries &s : Fvals)
        s.values.assign(size_t(FDivisions), 0);
    // Colours outlive a change of shape: a series added later keeps the ones set before.
    fColors.resize(size_t(FNumSeries), 0);
}

void TTrend::SetNumSeries(int n)
{
    // Unchanged or negative counts are ignored, so repeating the same count keeps the data. Zero
    // series is accepted and leaves Add nothing to write to.
    if (n == FNumSeries || n < 0)
        return;
    FNumSeries = n;
    Reshape();
}

void TTrend::SetDivisions(int n)
{
    // Divisions must be positive because positions are taken modulo FDivisions.
    if (n == FDivisions || n <= 0)
        return;
    FDivisions = n;
    Reshape();
}

void TTrend::SetMinVal(qint64 v)
{
    FMinVal = v;
    // A bound set by hand is no longer recomputed by Add.
    fAutoMin = false;
}

void TTrend::SetMaxVal(qint64 v)
{
    FMaxVal = v;
    fAutoMax = false;
}

void TTrend::Add(int series, qint64 value)
{
    if (series < 0 || series >= int(Fvals.size()))
        return;
    if (fAutoMax || fAutoMin) {
        // The range covers what stays stored: every series' values but the one that falls
        // out of this series when it is full.
        qint64 hi = 0;
        // The automatic range starts at 0, so the automatic maximum never drops below 0 and the
        // minimum never rises above 0. For example, a full series 9,5,2 receiving 4 drops the 9,
        // giving a maximum of 5.
        qint64 lo = 0;
        for (int k = 0; k < int(Fvals.size()); ++k) {
            int from = FirstAssigned(k);
            if (k == series && from == 0)
                from = 1;
            for (int i = from; i < FDivisions; ++i) {
                const qint64 v = Get(k, i);
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            }
        }
        if (fAutoMax)
            FMaxVal = std::max(hi, value);
        if (fAutoMin)
            FMinVal = std::min(lo, value);
    }
    // With fixed bounds, out-of-range values are clamped; a maximum of 100 turns 130 into 100.
    if (value > FMaxVal)
        value = FMaxVal;
    if (value < FMinVal)
        value = FMinVal;
    // The oldest slot becomes the newest.
    TSeries &s = Fvals[size_t(series)];
    s.values[size_t(s.head)] = value;
    s.head = (s.head + 1) % FDivisions;
    s.filled = std::min(s.filled + 1, FDivisions);
}

void TTrend::Clear()
{
    // Only the series list is emptied, and the colours stay. Add, Get and SeriesAt then see no
    // series until a change of shape rebuilds them.
    Fvals.clear();
}

const TTrend::TSeries *TTrend::SeriesAt(int series) const
{
    if (series < 0 || series >= int(Fvals.size()))
        return nullptr;
    return &Fvals[size_t(series)];
}

bool TTrend::Assigned(int series, int index) const
{
    const TSeries *s = SeriesAt(series);
    // Only the last `filled` positions of the window count as assigned.
    return s && index >= FDivisions - s->filled && index < FDivisions;
}

int TTrend::FirstAssigned(int series) const
{
    const TSeries *s = SeriesAt(series);
    return s ? FDivisions - s->filled : FDivisions;
}

qint64 TTrend::Get(int series, int index) const
{
    if (!Assigned(series, index))
        return 0;
    const TSeries &s = Fvals[size_t(series)];
    return s.values[size_t((s.head + index) % FDivisions)];
}

qint32 TTrend::Colors(int index) const
{
    // An out-of-range index reads as 0, and SetColors ignores it.
    if (index < 0 || index >= int(fColors.size()))
        return 0;
    return fColors[size_t(index)];
}

void TTrend::SetColors(int index, qint32 colour)
{
    if (index < 0 || index >= int(fColors.size()))
        return;
    fColors[size_t(index)] = colour;
}
