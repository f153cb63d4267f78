/*
 * Keeps one queue per phase as a doubly linked list threaded through each connection's own Prev
 * and Next fields. Entering, moving and removing a connection therefore take constant time and
 * allocate nothing. m_count counts the queued connections of all queues together, and Full
 * compares it with the capacity.
 */
#include "exchange/ConnectionQueues.h"

#include <algorithm>

// A capacity of 0 is raised to 1.
TConnectionQueues::TConnectionQueues(const TServerLimits &limits, std::size_t capacity)
    : m_time{limits.FirstLineTimeout, limits.HeadTimeout, limits.WriteTimeout, limits.LingerTime},
      m_capacity(std::max<std::size_t>(capacity, 1))
{
}

void TConnectionQueues::Enter(TQueuedConnection &c, TConnectionPhase phase, TServerClock::time_point now)
{
    // The connection is unlinked first, so it sits in only one queue and is counted only once.
    if (c.Queued)
        Remove(c);
    TQueue &q = QueueOf(phase);
    c.Phase = phase;
    // m_time follows the enum order (FirstLine, Head, Writing, Lingering), which is also the order
    // of the initializer.
    c.Deadline = now + m_time[int(phase)];
    c.Prev = q.Back;
    c.Next = nullptr;
    if (q.Back)
        q.Back->Next = &c;
    else
        q.Front = &c;
    q.Back = &c;
    c.Queued = true;
    ++m_count;
}

void TConnectionQueues::Remove(TQueuedConnection &c)
{
    if (!c.Queued)
        return;
    TQueue &q = QueueOf(c.Phase);
    (c.Prev ? c.Prev->Next : q.Front) = c.Next;
    (c.Next ? c.Next->Prev : q.Back) = c.Prev;
    c.Prev = c.Next = nullptr;
    c.Queued = false;
    --m_count;
}

TQueuedConnection *TConnectionQueues::Expired(TServerClock::time_point now) const
{
    // Each queue is in deadline order, so checking its front is enough. Only one connection is
    // returned per call.
    for (const TQueue &q : m_queues)
        if (q.Front && q.Front->Deadline <= now)
            return q.Front;
    return nullptr;
}

std::optional<TServerClock::time_point> TConnectionQueues::NextDeadline() const
{
    std::optional<TServerClock::time_point> next;
    for (const TQueue &q : m_queues)
        if (q.Front && (!next || q.Front->Deadline < *next))
            next = q.Front->Deadline;
    return next;
}

TQueuedConnection *TConnectionQueues::ToShed() const
{
    // This order is not the enum order: lingering connections are shed before ones being written.
    for (const TConnectionPhase p :
         {TConnectionPhase::FirstLine, TConnectionPhase::Head, TConnectionPhase::Lingering, TConnectionPhase::Writing})
        if (TQueuedConnection *c = m_queues[int(p)].Front)
            return c;
    return nullptr;
}
