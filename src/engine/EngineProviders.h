#pragma once

#include "core/ItemModel.h"

// Providers of the SET and IF items.
void GetSet(PConfigItem pItem);
void GetIf(PConfigItem pItem);

// Registers the providers of the engine (SET, IF) in the catalogue.
void RegisterEngineProviders();
