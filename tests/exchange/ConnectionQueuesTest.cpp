#include "exchange/ConnectionQueues.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using P = TConnectionPhase;

TServerLimits Limits()
{
    TServerLimits l;
    l.FirstLineTimeout = 3s;
    l.HeadTimeout = 5s;
    l.WriteTimeout = 7s;
    l.LingerTime = 2s;
    return l;
}

class ConnectionQueuesTest : public ::testing::Test
{
protected:
    TServerClock::time_point t0 = TServerClock::now();
    TConnectionQueues queues{Limits(), 4};
    std::vector<TQueuedConnection> c = std::vector<TQueuedConnection>(6);
};

// Each phase has its own time limit from the moment it is entered; expiry comes in deadline
// order across phases, and entering a phase again (progress) restarts its time.
TEST_F(ConnectionQueuesTest, DeadlinesPerPhase)
{
    queues.Enter(c[0], P::FirstLine, t0);           // due t0+3
    queues.Enter(c[1], P::FirstLine, t0 + 1s);      // due t0+4
    queues.Enter(c[2], P::Writing, t0);             // due t0+7
    queues.Enter(c[3], P::FirstLine, t0 + 500ms);   // due t0+3.5
    queues.Enter(c[3], P::Head, t0 + 1500ms);       // request line read: due t0+6.5
    EXPECT_EQ(queues.Count(), 4u);
    EXPECT_EQ(queues.NextDeadline(), t0 + 3s);

    EXPECT_EQ(queues.Expired(t0 + 2999ms), nullptr);
    EXPECT_EQ(queues.Expired(t0 + 3s), &c[0]);
    queues.Remove(c[0]);
    EXPECT_EQ(queues.Expired(t0 + 3s), nullptr);
    EXPECT_EQ(queues.NextDeadline(), t0 + 4s);
    EXPECT_EQ(queues.Expired(t0 + 4s), &c[1]);
    queues.Remove(c[1]);
    EXPECT_EQ(queues.Expired(t0 + 6s), nullptr);
    EXPECT_EQ(queues.Expired(t0 + 6500ms), &c[3]);

    queues.Enter(c[2], P::Writing, t0 + 6s); // some of the answer went out: due t0+13
    queues.Remove(c[3]);
    EXPECT_EQ(queues.Expired(t0 + 12s), nullptr);
    EXPECT_EQ(queues.NextDeadline(), t0 + 13s);
    queues.Enter(c[2], P::Lingering, t0 + 12s);
    EXPECT_EQ(queues.NextDeadline(), t0 + 14s);
    queues.Remove(c[2]);
    queues.Remove(c[2]); // twice is harmless
    EXPECT_EQ(queues.Count(), 0u);
    EXPECT_FALSE(queues.NextDeadline());
}

// Room is made by closing the connection that has waited longest for its request line, then
// for the rest of its head; lingering connections (answered already) come next, and an answer
// being written goes last.
TEST_F(ConnectionQueuesTest, ShedsTheOldestWaitingFirst)
{
    queues.Enter(c[0], P::Writing, t0);
    queues.Enter(c[1], P::Lingering, t0);
    queues.Enter(c[2], P::FirstLine, t0);
    queues.Enter(c[2], P::Head, t0 + 1s);
    queues.Enter(c[3], P::FirstLine, t0 + 2s);
    EXPECT_TRUE(queues.Full());
    const TQueuedConnection *expected[] = {&c[3], &c[2], &c[1], &c[0]};
    for (const TQueuedConnection *e : expected) {
        TQueuedConnection *shed = queues.ToShed();
        ASSERT_EQ(shed, e);
        queues.Remove(*shed);
        EXPECT_FALSE(queues.Full());
    }
    EXPECT_EQ(queues.ToShed(), nullptr);

    // Among those waiting for their request line the oldest goes first.
    for (int i = 0; i < 4; ++i)
        queues.Enter(c[i], P::FirstLine, t0 + std::chrono::seconds(i));
    queues.Remove(c[0]);
    EXPECT_EQ(queues.ToShed(), &c[1]);
    queues.Enter(c[4], P::FirstLine, t0 + 10s);
    EXPECT_TRUE(queues.Full());
    EXPECT_EQ(queues.ToShed(), &c[1]);
}

} // namespace
