#pragma once

#include "core/ItemModel.h"
#include "providers/ProcessTable.h"

// One row candidate of TOPPROCESSMEM, built afresh on every call.
struct TProcessItemMem
{
    QString Name;
    qint64 Pid = 0;
    quint64 PageFaultCount = 0;
    quint64 WorkingSetSize = 0;
    quint64 PageFileUsage = 0; // private bytes: anonymous resident + swapped out
    quint64 Mem = 0;           // the sort key chosen by "counter"
};

// Fills "process", "pid", "mem" rows from the table's snapshot; "counter" "ws" ranks by working
// set, "pu" by private bytes, any other text ranks every process at 0.
void CollectTopProcessMem(TConfigItem &item, TProcessTable &table);
// The same from a reading of its own.
void CollectTopProcessMem(TConfigItem &item, const TProcessReader &reader);
void GetTopProcessMem(PConfigItem pItem);
