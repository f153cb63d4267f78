#pragma once

#include "core/ItemModel.h"

#include <functional>

// Calls from the engine into layers built on top of it (charts, shared memory, CSV files).
// Filled once at start-up, before any collector runs; each hook is optional.
struct TEngineHooks
{
    // Main thread, after a merge: add the new values to the item's charts.
    std::function<void(TConfigItem &item)> UpdateChartData;
    // Main thread, after each merge (after UpdateChartData): the item as now in ConfigItems.
    std::function<void(TConfigItem &item)> ItemMerged;
    // Collector thread, after processing when "share-data" is on: publish the raw data.
    std::function<void(TConfigItem &item)> PublishSharedData;
    // Collector thread, during processing when "csv" is set: append this collection.
    std::function<void(const TConfigItem &item, const QString &fileName, bool typed)> WriteItemCsv;
    // Main thread, after each repaint: free chart objects unused for a day.
    std::function<void()> GarbageCollection;
};

TEngineHooks &EngineHooks();
