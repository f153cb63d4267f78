#pragma once

#include "core/ItemModel.h"

#include <QString>

// Where a collected item goes besides ConfigItems: shared blocks, per-item CSV files and the
// data server's documents (the exchange layer). The program cycle hands one to the collector
// and to the load; the collector and load-time runs call the first two from their own thread,
// so an implementation of those must be thread-safe. This base drops everything.
class TItemOutputs
{
public:
    virtual ~TItemOutputs() = default;
    // After processing, when "share-data" is on: publish the raw data. Collector thread.
    virtual void PublishSharedData(const TConfigItem &item) { (void)item; }
    // During processing, when "csv" is set: append this collection to `fileName`; `typed`
    // writes the raw values, otherwise the value texts. Collector thread, or main at load.
    virtual void WriteItemCsv(const TConfigItem &item, const QString &fileName, bool typed)
    {
        (void)item, (void)fileName, (void)typed;
    }
    // After each merge into ConfigItems: the item as it now stands there. Main thread.
    virtual void ItemMerged(const TConfigItem &item) { (void)item; }
};
