#pragma once

// Registers the engine's own providers (SET, IF, GROUP, ALARMS) and gives the configuration
// load its engine hooks (user variables, expressions, load-time runs, alarms).
void WireEngine();
