#pragma once

// Seconds the program may take to end after SIGTERM or SIGINT before it is ended anyway.
constexpr int QuitGraceSeconds = 3;

// SIGTERM and SIGINT mark the program as ending (a running configuration load stops at its
// next check) and leave the event loop; the program then ends with exit code 0. When the main
// thread is still busy QuitGraceSeconds later, the process ends by the signal's default action.
void InstallQuitSignals();
