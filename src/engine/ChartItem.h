#pragma once

#include "core/ItemModel.h"

// Provider of CHART: one row of values, a copy of the first row of the item named by the
// "source-id" option (by default "data-id"), with its collection time and value names; the
// item's own chart option charts them. The source is read on the main thread.
void GetChart(PConfigItem item);
