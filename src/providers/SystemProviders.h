#pragma once

// Registers the providers of the identity, time, processor and memory items with the
// catalogue and records the program's load time. Called once at start, before any thread
// runs.
void RegisterSystemProviders();

// Takes the processor baselines, so that the first load figures cover the time since the
// program started. Called once at start, after RegisterSystemProviders.
void StartSystemProviders();

// Forgets the processor and paging baselines and stops the per-processor sampler (program
// end; tests use it to start afresh).
void StopSystemProviders();
