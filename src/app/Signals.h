#pragma once

// SIGTERM and SIGINT leave the event loop; the program then ends with exit code 0.
void InstallQuitSignals();
