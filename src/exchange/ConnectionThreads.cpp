/*
 * Starts a detached thread for each job while fewer than m_limit threads run, and otherwise queues
 * the job. A thread that finishes its job takes the next pending one before it exits. The last
 * thread to exit wakes shutdown. m_running and m_pending are only touched under m_mutex.
 */
#include "exchange/ConnectionThreads.h"

#include "core/Logging.h"

#include <exception>
#include <thread>

void TConnectionThreads::enqueue(std::function<void()> fn)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_running >= m_limit) {
        m_pending.push_back(std::move(fn));
        return;
    }
    // The thread is counted before it starts, so concurrent enqueue calls already see it.
    ++m_running;
    try {
        std::thread([this, job = std::move(fn)]() mutable { Run(std::move(job)); }).detach();
    } catch (const std::exception &e) {
        // No thread to be had: the connection is served by the next thread that finishes, or
        // here when none runs.
        --m_running;
        WriteLog(QStringLiteral("DataServer.Connection"), QString(), e, logError);
        if (m_running > 0) {
            m_pending.push_back(std::move(fn));
            return;
        }
        lock.unlock();
        fn();
    }
}

void TConnectionThreads::Run(std::function<void()> fn)
{
    for (;;) {
        try {
            // An exception from a job is logged here, so the thread still goes on to the pending
            // jobs and its count still drops.
            fn();
        } catch (const std::exception &e) {
            WriteLog(QStringLiteral("DataServer.Connection"), QString(), e, logError);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pending.empty()) {
            // The thread checks the queue and leaves the count in one locked step, so no job can
            // be queued after that check without a running thread to take it.
            if (--m_running == 0)
                m_idle.notify_all();
            return;
        }
        fn = std::move(m_pending.front());
        m_pending.pop_front();
    }
}

void TConnectionThreads::shutdown()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Shutdown returns only when no thread runs and nothing waits.
    m_idle.wait(lock, [this] { return m_running == 0 && m_pending.empty(); });
}
