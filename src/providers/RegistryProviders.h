#pragma once

#include "core/ItemModel.h"

class TSettingsStore;

// The registry items over the desktop's settings store (providers/RegistryPaths.h):
// REG (GetRegistry), REG2 (GetRegistry2), REGEXIST (GetRegistryExist) and REGISTRY
// (GetRegistryWatch, which shows what the watch list holds, providers/RegWatch.h).
void GetRegistry(PConfigItem pItem);
void GetRegistry2(PConfigItem pItem);
void GetRegistryExist(PConfigItem pItem);
void GetRegistryWatch(PConfigItem pItem);

// The same, reading the given view of the store.
void CollectRegistry(TConfigItem &item, const TSettingsStore &store);
void CollectRegistry2(TConfigItem &item, const TSettingsStore &store);
void CollectRegistryExist(TConfigItem &item, const TSettingsStore &store);

// Registers the four providers; once at start.
void RegisterRegistryProviders();
