/*
 * Keeps the last monitor the main thread handed over behind one mutex, so a provider reading on
 * another thread gets a whole copy, never a half-written one.
 */
#include "platform/CurrentMonitor.h"

#include <mutex>

namespace {

struct TMonitorState
{
    std::mutex Mutex;
    std::optional<TMonitorInfo> Monitor;
};

TMonitorState &State()
{
    // Built on first use; C++ makes this initialisation thread-safe.
    static TMonitorState state;
    return state;
}

} // namespace

void SetCurrentMonitor(const std::optional<TMonitorInfo> &monitor)
{
    std::lock_guard<std::mutex> lock(State().Mutex);
    State().Monitor = monitor;
}

std::optional<TMonitorInfo> CurrentMonitor()
{
    std::lock_guard<std::mutex> lock(State().Mutex);
    return State().Monitor;
}
