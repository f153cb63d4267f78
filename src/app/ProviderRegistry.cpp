/*
 * Wires the engine first and the exchange last, with the provider families registered in between;
 * system providers start right after their own registration, before the other families register.
 */
#include "app/ProviderRegistry.h"

#include "engine/EngineWiring.h"
#include "exchange/ExchangeWiring.h"
#include "providers/ControlItems.h"
#include "providers/FileCommandProviders.h"
#include "providers/DesktopProviders.h"
#include "providers/ProcNetDriveProviders.h"
#include "providers/RegistryProviders.h"
#include "providers/SystemProviders.h"

void RegisterAllProviders()
{
    WireEngine();
    RegisterSystemProviders();
    StartSystemProviders();
    RegisterProcNetDriveProviders();
    RegisterRegistryProviders();
    RegisterFileCommandProviders();
    RegisterDesktopProviders();
    RegisterControlItemProviders();
    WireExchange();
}
