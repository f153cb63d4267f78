/*
 * Registers the SET and IF providers, each under its item name with its function and that
 * function's name.
 */
#include "engine/EngineProviders.h"

#include "core/Catalogue.h"

void RegisterEngineProviders()
{
    RegisterItemProvider(QStringLiteral("SET"), GetSet, QStringLiteral("GetSet"));
    RegisterItemProvider(QStringLiteral("IF"), GetIf, QStringLiteral("GetIf"));
}
