/*
 * Keeps the DPI and the auto-scale switch in atomics, so any thread can scale values while a load
 * sets them.
 */
#include "core/Scale.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<int> g_currentDpi{96};
std::atomic<bool> g_autoScale{false};
} // namespace

void SetCurrentDpi(int dpi)
{
    // Zero or a negative value falls back to 96.
    g_currentDpi = dpi > 0 ? dpi : 96;
}

int CurrentDpi()
{
    return g_currentDpi;
}

void SetAutoScale(bool on)
{
    g_autoScale = on;
}

bool AutoScale()
{
    return g_autoScale;
}

int ScaleValue(int number, int dpi)
{
    if (!g_autoScale)
        return number;
    if (dpi == 0)
        dpi = g_currentDpi;
    // MulDiv: rounded half away from zero.
    const long long p = (long long)number * dpi;
    const long long q = 96;
    // For example, 7 at 120 dpi gives (840+48)/96 = 9, and -5 at 120 gives -((600+48)/96) = -6.
    const long long r = p >= 0 ? (p + q / 2) / q : -((-p + q / 2) / q);
    return int(r);
}
