#include "providers/ProcessTable.h"

#include "core/Ticks.h"

TProcessTable::TProcessTable(const TProcessReader &reader, TClock clock)
    : m_reader(reader), m_clock(clock ? std::move(clock) : TClock(TickCount64))
{
}

void TProcessTable::NoteAsked(unsigned fields, quint64 now)
{
    for (size_t i = 0; i < Optional.size(); ++i) {
        if (!(fields & Optional[i]))
            continue;
        TAsked &a = m_asked[i];
        if (!a.Seen) {
            a = TAsked{now, 0, true};
        } else if (now - a.Last >= PassWindowMs) {
            a.Gap = now - a.Last;
            a.Last = now;
        }
    }
}

unsigned TProcessTable::Expected(quint64 now) const
{
    unsigned fields = 0;
    for (size_t i = 0; i < Optional.size(); ++i) {
        const TAsked &a = m_asked[i];
        // Due from shortly before one gap after the last ask; an ask that does not come within
        // a second gap is no longer expected (its item was removed or runs no more).
        if (a.Gap > 0 && now + ExpectEarlyMs >= a.Last + a.Gap && now < a.Last + 2 * a.Gap)
            fields |= Optional[i];
    }
    return fields;
}

std::shared_ptr<const TProcessSnapshot> TProcessTable::Take(unsigned fields)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const quint64 now = m_clock();
    NoteAsked(fields, now);
    const bool samePass = m_last && now - m_lastAt < PassWindowMs;
    if (samePass && m_last->Holds(fields))
        return m_last;

    unsigned want = fields | Expected(now);
    if (samePass)
        want |= m_last->Fields;
    TProcessReader::TNameHint hint;
    if ((want & pfName) && m_named) {
        // The walk goes up the pids, as the last one did: a cursor finds each process in it.
        hint = [named = m_named, at = qsizetype(0)](const TProcessSample &s) mutable {
            const QList<TProcessSample> &before = named->Processes;
            while (at < before.size() && before.at(at).Key.Pid < s.Key.Pid)
                ++at;
            return at < before.size() && before.at(at).Key == s.Key && before.at(at).Comm == s.Comm
                       ? before.at(at).Name
                       : QString();
        };
    }
    auto snapshot = std::make_shared<const TProcessSnapshot>(m_reader.Snapshot(want, hint));
    ++m_walks;
    m_last = snapshot;
    m_lastAt = m_clock();
    if (want & pfName)
        m_named = snapshot;
    return snapshot;
}

quint64 TProcessTable::Walks() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_walks;
}

TProcessTable &ProcessTable()
{
    static TProcessTable table;
    return table;
}
