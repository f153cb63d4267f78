#pragma once

#include "platform/ProcessInfo.h"

// Reading one process through a handle on its /proc/PID folder, so that every file read belongs
// to the same process: once the process ends, reads through the handle fail instead of reaching
// a later process that was given the same pid.

// GetProcessName for the process whose folder `pidDirFd` is open.
TProcessName GetProcessNameAt(int pidDirFd);
