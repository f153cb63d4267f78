#pragma once

#include "core/ItemModel.h"
#include "platform/ProcessList.h"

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
    // Fills "process", "pid", "pf" rows (the cumulative page-fault count).
    void Collect(TConfigItem &item, const TProcessReader &reader);
    QList<TProcessItemPf> Entries() const;

private:
    mutable std::mutex m_lock;
    QList<TProcessItemPf> m_list;
};

TTopProcessPfList &ProcessPfList();
void GetTopProcessPf(PConfigItem pItem);
