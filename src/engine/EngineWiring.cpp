/*
 * Registers the engine providers first, then the collection providers.
 */
#include "engine/EngineWiring.h"

#include "engine/CollectionProviders.h"
#include "engine/EngineProviders.h"

void WireEngine()
{
    RegisterEngineProviders();
    RegisterCollectionProviders();
}
