#pragma once

// Registers the COLLECTOR, ORV and DATADUMP providers and wires the shared-memory, CSV,
// served-document and data-server hooks; once at start, on the main thread.
void WireExchange();

// At exit: stops the data server and removes the shared-memory blocks this process published.
void ShutdownExchange();
