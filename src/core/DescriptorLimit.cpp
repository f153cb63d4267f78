/*
 * Reads the open-descriptor limit and raises the soft limit to the hard one; an unlimited soft
 * limit becomes the largest size_t, and a limit that cannot be read gives 1024.
 */
#include "core/DescriptorLimit.h"

#include <limits>

#include <sys/resource.h>

namespace {
std::size_t Limit(const rlimit &rl)
{
    return rl.rlim_cur == RLIM_INFINITY ? std::numeric_limits<std::size_t>::max() : std::size_t(rl.rlim_cur);
}
} // namespace

std::size_t RaiseDescriptorLimit()
{
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return 1024;
    if (rl.rlim_cur != rl.rlim_max) {
        rlimit raised = rl;
        raised.rlim_cur = rl.rlim_max;
        // If raising fails, the old limit is kept and returned.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            rl = raised;
    }
    return Limit(rl);
}

std::size_t DescriptorLimit()
{
    rlimit rl{};
    return ::getrlimit(RLIMIT_NOFILE, &rl) == 0 ? Limit(rl) : 1024;
}
