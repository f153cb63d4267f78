#pragma once

#include <QtGlobal>

// Milliseconds since the system started, counting time spent suspended (CLOCK_BOOTTIME).
quint64 TickCount64();
