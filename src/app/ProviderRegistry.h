#pragma once

// Registers the providers of every item family, once at start;
// takes the baselines of the load figures, so that they measure from the program's start.
void RegisterAllProviders();
