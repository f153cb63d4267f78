#pragma once

#include <functional>

// Whether the work running on the calling thread should give up now: the program is ending,
// or whoever runs the work on this thread no longer wants it (an abandoned worker, a stopped
// collector). Long waits inside providers (a command that has not ended) ask this.
bool WorkShouldStop();

// Installs the calling thread's own check for as long as the scope lives.
class TWorkStopScope
{
public:
    explicit TWorkStopScope(std::function<bool()> check);
    ~TWorkStopScope();
    TWorkStopScope(const TWorkStopScope &) = delete;
    TWorkStopScope &operator=(const TWorkStopScope &) = delete;

private:
    std::function<bool()> m_previous;
};
