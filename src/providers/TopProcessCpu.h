#pragma once

#include "core/ItemModel.h"
#include "providers/ProcessBaselines.h"
#include "providers/ProcessTable.h"

#include <QList>

#include <mutex>

// One entry of the processor-time list. A free slot has Free set.
struct TProcessItem
{
    QString Name;
    TProcessKey Key;
    quint64 Usr = 0;      // process user time at the last update, clock ticks
    quint64 Ker = 0;      // process kernel time
    quint64 SysTotal = 0; // machine time (all processors, idle included) at that update
    double Pct = 0;
    bool Free = false;
    bool Measured = false; // Pct holds the share of a measured window (none on first sight)
};

// The processor-time list shared by all TOPPROCESSCPU items, with its own lock.
class TTopProcessCpuList
{
public:
    // What the item reads of each process.
    static constexpr unsigned Fields = pfName | pfMachineTicks;

    // Fills the item's names and rows ("process", "pid", "cpu") from the table's snapshot.
    // A process seen for the first time has no share yet and is not reported.
    void Collect(TConfigItem &item, TProcessTable &table);
    // The same from a reading of its own.
    void Collect(TConfigItem &item, const TProcessReader &reader);
    QList<TProcessItem> Entries() const;

private:
    // An entry measured fewer than `minWindow` machine ticks ago keeps its share and its baseline.
    void Update(const TProcessSample &s, quint64 sysTotal, quint64 minWindow);

    mutable std::mutex m_lock;
    TProcessBaselines<TProcessItem> m_list{TProcessBaselines<TProcessItem>::TEnded::FreeSlot,
                                           TProcessItem{QString(), {}, 0, 0, 0, 0.0, true, false}};
};

TTopProcessCpuList &ProcessCpuList();
void GetTopProcessCpu(PConfigItem pItem);
