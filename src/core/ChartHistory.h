#pragma once

#include "core/Trend.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

// The chart histories of one item: one TTrend per charted row, in the order they were made,
// found by row key through a hash. An item holds them by shared pointer, so that a reload can
// hand them to the new item of an unchanged line; every other copy of an item (the
// collector's, a global item's) drops or replaces the pointer. Main thread only.
class TChartHistory
{
public:
    qsizetype size() const { return qsizetype(m_trends.size()); }
    bool isEmpty() const { return m_trends.empty(); }
    TTrend &at(qsizetype i) { return *m_trends[size_t(i)]; }
    const TTrend &at(qsizetype i) const { return *m_trends[size_t(i)]; }

    // The history whose Hint is `key`; null when there is none.
    TTrend *Find(const QString &key);
    const TTrend *Find(const QString &key) const;
    // Appends a new history with Hint `key` (the caller has checked there is none).
    TTrend &Append(const QString &key);
    // Frees the history at `i`; later ones move down by one.
    void RemoveAt(qsizetype i);

private:
    std::vector<std::unique_ptr<TTrend>> m_trends;
    QHash<QString, TTrend *> m_byKey;
};
