#pragma once

#include <QString>

#include <vector>

enum TTrendStyle { tsBar, tsBarFilled, tsLine, tsScatter, ts3D, tsFilled };

// The history of one charted row: the last values of up to a few series, each a fixed number of
// divisions long. Adding a value moves the older ones one place towards index 0; the oldest
// falls out. Entries never written are unassigned; since values only come in at the end, the
// assigned ones of a series are always its newest. Plain data, painted by the display; owned
// by the main thread.
class TTrend
{
public:
    TTrend();

    int NumSeries() const { return FNumSeries; }
    int Divisions() const { return FDivisions; }
    // A different value re-creates the storage with the new shape; every stored value is gone.
    // Divisions below 1 are ignored, as are series counts below 0.
    void SetNumSeries(int n);
    void SetDivisions(int n);

    qint64 MinVal() const { return FMinVal; }
    qint64 MaxVal() const { return FMaxVal; }
    // Setting a bound switches off the automatic range on that side.
    void SetMinVal(qint64 v);
    void SetMaxVal(qint64 v);
    bool AutoMin() const { return fAutoMin; }
    bool AutoMax() const { return fAutoMax; }

    // Appends `value` to `series` (ignored for a series that does not exist). The automatic
    // bounds follow the stored values (and 0); the value is then clamped into the range.
    void Add(int series, qint64 value);
    // Discards the storage: no series, nothing stored.
    void Clear();
    // The stored value; 0 for an unassigned entry or out of range.
    qint64 Get(int series, int index) const;
    bool Assigned(int series, int index) const;
    // Index of the oldest assigned entry of `series` (Divisions() when there is none).
    int FirstAssigned(int series) const;

    // Series colours (BGR); an index out of range reads 0 and writes nothing.
    qint32 Colors(int index) const;
    void SetColors(int index, qint32 colour);

    TTrendStyle Style = tsBar;
    bool Visible = false;
    // Second (tick div 1000) the row was last fed.
    qint32 Tag = 0;
    // The row key that selects this history among the item's.
    QString Hint;

private:
    struct TSeries
    {
        std::vector<qint64> values; // ring: the oldest at `head`
        int head = 0;
        int filled = 0; // assigned entries, the newest ones
    };
    void Reshape();
    const TSeries *SeriesAt(int series) const;

    std::vector<TSeries> Fvals;
    std::vector<qint32> fColors;
    int FDivisions = 100;
    int FNumSeries = 1;
    qint64 FMinVal = 0;
    qint64 FMaxVal = 0;
    bool fAutoMin = true;
    bool fAutoMax = true;
};
