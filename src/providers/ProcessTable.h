#pragma once

#include "platform/ProcessList.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>

// The process table shared by the process items (TOPPROCESSCPU, TOPPROCESSMEM, TOPPROCESSPF,
// PROCESSMEM, PROCESSCOUNT): one walk of /proc serves every item that asks within the same
// collector pass, whichever thread it runs on.
//
// A walk reads the files the asking item needs and those the other items are expected to ask
// for in this pass: each field remembers when it was last asked for and the gap before that, and
// is read again when that gap has nearly passed. An item that needs more than the walk of its
// pass holds starts another walk, with everything. Names carry over from one walk to the next
// while a process keeps its key and short name.
class TProcessTable
{
public:
    using TClock = std::function<quint64()>; // milliseconds

    // Asks within this time of the last walk belong to the same pass and share it.
    static constexpr quint64 PassWindowMs = 250;
    // A field is read this long before it is expected.
    static constexpr quint64 ExpectEarlyMs = 500;

    explicit TProcessTable(const TProcessReader &reader = TProcessReader(), TClock clock = {});

    // A snapshot holding at least `fields` (TProcessFields).
    std::shared_ptr<const TProcessSnapshot> Take(unsigned fields);

    const TProcessReader &Reader() const { return m_reader; }
    // Walks so far.
    quint64 Walks() const;

private:
    struct TAsked
    {
        quint64 Last = 0;
        quint64 Gap = 0; // between the last two passes that asked; 0 until known
        bool Seen = false;
    };
    static constexpr std::array<unsigned, 4> Optional = {pfName, pfMemory, pfHandles, pfMachineTicks};

    void NoteAsked(unsigned fields, quint64 now);
    unsigned Expected(quint64 now) const;

    const TProcessReader m_reader;
    const TClock m_clock;
    mutable std::mutex m_lock;
    std::array<TAsked, Optional.size()> m_asked{};
    std::shared_ptr<const TProcessSnapshot> m_last;
    quint64 m_lastAt = 0;
    std::shared_ptr<const TProcessSnapshot> m_named; // the last walk that read names
    quint64 m_walks = 0;
};

// The table of the running system.
TProcessTable &ProcessTable();
