#pragma once

#include "core/ItemModel.h"

#include <atomic>
#include <memory>
#include <mutex>

// A worker that runs one collection (DoProc) of a private copy of an item on its own thread.
// The item record holds a shared reference to it; the thread holds another, so an abandoned
// worker runs to its end and frees itself.
class TProcThread : public std::enable_shared_from_this<TProcThread>
{
public:
    static std::shared_ptr<TProcThread> Start(const TConfigItem &item);

    bool Finished() const { return m_finished.load(); }
    // The collected copy; only once Finished().
    TConfigItem TakeItem();
    // Given up after its time-out: its results will never be read.
    void Abandon() { m_abandoned = true; }
    bool Abandoned() const { return m_abandoned.load(); }

private:
    explicit TProcThread(const TConfigItem &item);
    void Execute();

    TConfigItem m_item;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_abandoned{false};
};
