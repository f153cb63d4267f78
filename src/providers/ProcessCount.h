#pragma once

#include "core/ItemModel.h"
#include "platform/ProcessList.h"

// One row: "total_processes", "total_handles" (file handles allocated system-wide),
// "total_threads".
void CollectProcessCount(TConfigItem &item, const TProcessReader &reader);
void GetProcessCount(PConfigItem pItem);
