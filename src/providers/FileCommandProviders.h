#pragma once

// Registers the providers of the file, command, log, event-log and snapshot items with the
// catalogue. Called once at start, before any thread runs.
void RegisterFileCommandProviders();
