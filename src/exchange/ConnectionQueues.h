#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

using TServerClock = std::chrono::steady_clock;

// How long a data server connection may take over each step, and how many may be open.
struct TServerLimits
{
    // From accepting the connection to a complete request line, TLS handshake included.
    std::chrono::milliseconds FirstLineTimeout{3000};
    // From the request line to the end of the head.
    std::chrono::milliseconds HeadTimeout{5000};
    // Writing the answer without progress.
    std::chrono::milliseconds WriteTimeout{5000};
    // After the answer: reading (and dropping) what the client still sends until it closes, so
    // that closing does not reset the connection before the client has read the answer.
    std::chrono::milliseconds LingerTime{2000};
    // Connections open at once, all event loops together; further bounded by half of the
    // process's descriptor limit.
    std::size_t MaxConnections = 4096;
    // Event loops (threads); 0: one per processor, at least four and at most eight.
    int Loops = 0;
};

// The steps of a connection, each with its own time limit.
enum class TConnectionPhase { FirstLine, Head, Writing, Lingering };

// A connection as the queues see it; the event loop's connection derives from it.
struct TQueuedConnection
{
    TQueuedConnection *Prev = nullptr;
    TQueuedConnection *Next = nullptr;
    TConnectionPhase Phase = TConnectionPhase::FirstLine;
    TServerClock::time_point Deadline;
    bool Queued = false;
};

// The open connections of one event loop, one queue per phase. A connection entering a phase
// goes to the back of that phase's queue with the phase's time limit from now, so each queue
// stays in deadline order: expiry and shedding look only at the fronts.
class TConnectionQueues
{
public:
    TConnectionQueues(const TServerLimits &limits, std::size_t capacity);
    TConnectionQueues(const TConnectionQueues &) = delete;
    TConnectionQueues &operator=(const TConnectionQueues &) = delete;

    // Adds the connection, or moves it, to the back of `phase` with a new deadline; entering
    // the phase it is in again restarts its time (progress while writing).
    void Enter(TQueuedConnection &c, TConnectionPhase phase, TServerClock::time_point now);
    void Remove(TQueuedConnection &c);

    // A connection whose deadline has passed; null when none.
    TQueuedConnection *Expired(TServerClock::time_point now) const;
    // The earliest deadline; none when no connection is open.
    std::optional<TServerClock::time_point> NextDeadline() const;
    // The connection to close to make room for a new one: the one waiting longest for its
    // request line, else for the rest of its head, else the oldest lingering one, else the one
    // being written longest without progress. Null when none is open.
    TQueuedConnection *ToShed() const;

    bool Full() const { return m_count >= m_capacity; }
    std::size_t Count() const { return m_count; }
    std::size_t Capacity() const { return m_capacity; }

private:
    struct TQueue
    {
        TQueuedConnection *Front = nullptr;
        TQueuedConnection *Back = nullptr;
    };
    static constexpr int PhaseCount = 4;
    TQueue &QueueOf(TConnectionPhase p) { return m_queues[int(p)]; }

    std::chrono::milliseconds m_time[PhaseCount];
    TQueue m_queues[PhaseCount];
    std::size_t m_capacity;
    std::size_t m_count = 0;
};
