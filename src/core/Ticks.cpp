/*
 * Milliseconds from CLOCK_BOOTTIME, or from CLOCK_MONOTONIC when reading that clock fails.
 */
#include "core/Ticks.h"

#include <time.h>

quint64 TickCount64()
{
    struct timespec ts;
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        clock_gettime(CLOCK_MONOTONIC, &ts);
    return quint64(ts.tv_sec) * 1000u + quint64(ts.tv_nsec) / 1000000u;
}
