#pragma once

// Registers the providers of the process, network and drive items with the catalogue.
// Called once by main before any thread starts.
void RegisterProcNetDriveProviders();
