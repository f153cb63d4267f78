#pragma once

// Registers the engine's own providers (SET, IF, GROUP, ALARMS and the collection items), once
// at start on the main thread. A load reaches the engine through TEngineLoad.
void WireEngine();
