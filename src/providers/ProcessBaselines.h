#pragma once

#include "platform/ProcessList.h"

#include <QHash>
#include <QList>

#include <utility>

// The records a process item keeps from one snapshot to the next, one per process (a record has
// a `Key` member). A process is found by its key, pid and start time: a pid the kernel hands
// out again belongs to a new process, which starts without a record. Between updates the owner
// orders the records as it likes.
//
// One update: Begin, then Find or Add for the processes of the snapshot, then EndGone.
template <class T>
class TProcessBaselines
{
public:
    enum class TEnded {
        FreeSlot, // the record becomes `freed` (key 0); the next new process takes the first such slot
        Remove,   // the record is removed; new processes are appended
    };

    explicit TProcessBaselines(TEnded ended, const T &freed = T{}) : m_ended(ended), m_freed(freed) {}

    void Begin()
    {
        m_index.clear();
        m_index.reserve(m_records.size());
        for (qsizetype i = 0; i < m_records.size(); ++i) {
            if (!IsFree(m_records.at(i)))
                m_index.insert(m_records.at(i).Key, i);
        }
        m_seen.fill(false, m_records.size());
        m_freeCursor = 0;
    }

    // The record of that process, or nullptr. Valid until the next Add.
    T *Find(const TProcessKey &key)
    {
        const auto it = m_index.constFind(key);
        if (it == m_index.constEnd())
            return nullptr;
        m_seen[*it] = true;
        return &m_records[*it];
    }

    T &Add(const T &record)
    {
        qsizetype at = m_records.size();
        if (m_ended == TEnded::FreeSlot) {
            // Slots before the cursor are known to be taken.
            while (m_freeCursor < m_records.size() && !IsFree(m_records.at(m_freeCursor)))
                ++m_freeCursor;
            at = m_freeCursor;
        }
        if (at < m_records.size()) {
            m_records[at] = record;
            m_seen[at] = true;
            ++m_freeCursor;
        } else {
            m_records.append(record);
            m_seen.append(true);
            m_freeCursor = m_records.size();
        }
        m_index.insert(record.Key, at);
        return m_records[at];
    }

    // Ends the records of the processes that are not in `snapshot` (those found or added in
    // this update are).
    void EndGone(const TProcessSnapshot &snapshot)
    {
        qsizetype kept = 0;
        for (qsizetype i = 0; i < m_records.size(); ++i) {
            T &r = m_records[i];
            const bool seen = i < m_seen.size() && m_seen.at(i);
            const bool gone = !IsFree(r) && !seen && !snapshot.Find(r.Key);
            if (gone && m_ended == TEnded::FreeSlot)
                r = m_freed;
            else if (!gone && m_ended == TEnded::Remove && kept++ != i)
                m_records[kept - 1] = std::move(r);
        }
        if (m_ended == TEnded::Remove)
            m_records.erase(m_records.begin() + kept, m_records.end());
        m_index.clear();
        m_seen.clear();
    }

    QList<T> &Records() { return m_records; }
    const QList<T> &Records() const { return m_records; }

private:
    static bool IsFree(const T &r) { return r.Key.Pid == 0; }

    const TEnded m_ended;
    const T m_freed;
    QList<T> m_records;
    QHash<TProcessKey, qsizetype> m_index;
    QList<bool> m_seen; // by record: found or added in this update
    qsizetype m_freeCursor = 0;
};
