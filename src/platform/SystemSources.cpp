/*
 * Holds one process-wide TSystemSources behind a mutex: SystemSources returns a copy under the
 * lock, SetSystemSources replaces it under the same lock.
 */
#include "platform/SystemSources.h"

#include <mutex>

namespace {

struct TSourcesState
{
    std::mutex Mutex;
    TSystemSources Sources;
};

TSourcesState &State()
{
    // A function-local static is built on the first call, and C++ makes that initialization
    // thread-safe.
    static TSourcesState state;
    return state;
}

} // namespace

TSystemSources SystemSources()
{
    std::lock_guard<std::mutex> lock(State().Mutex);
    return State().Sources;
}

void SetSystemSources(const TSystemSources &sources)
{
    std::lock_guard<std::mutex> lock(State().Mutex);
    State().Sources = sources;
}
