#pragma once

// Registers the providers of the engine's own items (GROUP, ALARMS, CHART).
void RegisterCollectionProviders();
