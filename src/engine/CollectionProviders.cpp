/*
 * Registers the engine's GROUP, ALARMS and CHART providers in the catalogue, each under its item
 * ID with a method name for logging.
 */
#include "engine/CollectionProviders.h"

#include "core/Catalogue.h"
#include "engine/Alarms.h"
#include "engine/ChartItem.h"
#include "engine/Group.h"

void RegisterCollectionProviders()
{
    RegisterItemProvider(QStringLiteral("GROUP"), GetGroup, QStringLiteral("GetGroup"));
    RegisterItemProvider(QStringLiteral("ALARMS"), GetAlarms, QStringLiteral("GetAlarms"));
    RegisterItemProvider(QStringLiteral("CHART"), GetChart, QStringLiteral("GetChart"));
}
