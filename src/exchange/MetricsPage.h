#pragma once

#include "core/ItemModel.h"
#include "engine/ProgramStats.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <string>

// The data server's /metrics page in the Prometheus text format (version 0.0.4).

constexpr char MetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";
// At most this many text values of an item's first row become labels of its info series, each
// cut to MaxInfoValueLength characters.
constexpr int MaxInfoLabels = 16;
constexpr int MaxInfoValueLength = 256;

// What the page shows of one item: taken on the main thread after each merge, read by any
// thread. The value names and rows share their data with the item they were taken from.
struct TItemMetrics
{
    QString Uid; // lower-cased, as /data?id= finds it
    QString Keyword;
    QStringList Names;
    TDataArray Rows;
    std::optional<double> CollectedUnixSeconds; // none before the first collection
    bool Error = false;                          // LastError is set
    int AlarmCount = 0;                          // conditions of the "alarms" option
    QList<bool> AlarmsActive;                    // may be shorter than AlarmCount (0 for the rest)
};
using TMetricsItems = QList<std::shared_ptr<const TItemMetrics>>;

TItemMetrics ItemMetrics(const TConfigItem &item);

// The program's own figures.
struct TProgramMetrics
{
    QString Version;
    qint64 ItemsLoaded = 0;
    quint64 ConfigReloads = 0;
    TPassHistogram CollectorPasses;
    std::optional<double> CpuSeconds;
    std::optional<quint64> ResidentBytes;
};

// The page: the program's series, then each item's, families in a fixed order and the items
// in the order given, so that series keep their place from one scrape to the next.
QByteArray MetricsPage(const TMetricsItems &items, const TProgramMetrics &program);

// A label name made from `text`: letters, digits and "_" kept, every other character "_",
// a "_" in front of a leading digit, no leading "__" (reserved).
QString MetricsLabelName(const QString &text);
// `text` as a quoted label value's content: backslash, double quote and line feed escaped.
void AppendLabelValue(std::string &out, QStringView text);
