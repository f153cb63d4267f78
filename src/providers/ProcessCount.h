#pragma once

#include "core/ItemModel.h"
#include "providers/ProcessTable.h"

// One row from the table's snapshot: "total_processes", "total_handles" (the open descriptors
// of every process whose table may be read), "total_threads".
void CollectProcessCount(TConfigItem &item, TProcessTable &table);
// The same from a reading of its own.
void CollectProcessCount(TConfigItem &item, const TProcessReader &reader);
void GetProcessCount(PConfigItem pItem);
