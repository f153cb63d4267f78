/*
 * A thread-local check, installed by nesting scopes that restore the previous one, is combined
 * with program termination.
 */
#include "core/WorkStop.h"

#include "core/MainThread.h"

namespace {
thread_local std::function<bool()> t_check;
} // namespace

bool WorkShouldStop()
{
    return ApplicationTerminating() || (t_check && t_check());
}

TWorkStopScope::TWorkStopScope(std::function<bool()> check) : m_previous(std::move(t_check))
{
    t_check = std::move(check);
}

TWorkStopScope::~TWorkStopScope()
{
    t_check = std::move(m_previous);
}
