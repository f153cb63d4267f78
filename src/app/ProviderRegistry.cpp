#include "app/ProviderRegistry.h"

#include "engine/EngineWiring.h"

void RegisterAllProviders()
{
    WireEngine();
}
