#pragma once

// The program: switches, logging start-up, then the refresh cycle. Returns the exit code.
int RunOrvane(int argc, char *argv[]);
