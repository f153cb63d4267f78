#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

// The data server's connections, each on a thread of its own, started when the connection
// arrives: a slow or silent client holds up only itself. At most `limit` threads run at once;
// connections beyond that wait for the next thread to finish. No thread idles in between.
class TConnectionThreads : public httplib::TaskQueue
{
public:
    explicit TConnectionThreads(std::size_t limit) : m_limit(limit) {}
    void enqueue(std::function<void()> fn) override;
    // Waits until every connection has been served.
    void shutdown() override;

private:
    void Run(std::function<void()> fn);

    const std::size_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_pending;
    std::size_t m_running = 0;
};
