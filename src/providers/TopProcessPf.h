#pragma once

#include "core/ItemModel.h"
#include "providers/ProcessBaselines.h"
#include "providers/ProcessTable.h"

#include <QList>

#include <mutex>

// One entry of the page-fault list.
struct TProcessItemPf
{
    QString Name;
    TProcessKey Key;
    quint64 PageFaults = 0;     // cumulative count at the last update
    quint64 LastPageFaults = 0; // the count of the update before
};

// The page-fault list shared by all TOPPROCESSPF items, with its own lock.
class TTopProcessPfList
{
public:
    // What the item reads of each process.
    static constexpr unsigned Fields = pfName;

    // Fills "process", "pid", "pf" rows (the cumulative page-fault count) from the table's snapshot.
    void Collect(TConfigItem &item, TProcessTable &table);
    // The same from a reading of its own.
    void Collect(TConfigItem &item, const TProcessReader &reader);
    QList<TProcessItemPf> Entries() const;

private:
    mutable std::mutex m_lock;
    TProcessBaselines<TProcessItemPf> m_list{TProcessBaselines<TProcessItemPf>::TEnded::Remove};
};

TTopProcessPfList &ProcessPfList();
void GetTopProcessPf(PConfigItem pItem);
