#pragma once

#include "core/OptionStore.h"

#include "config/LoadServices.h"
#include "core/ItemModel.h"

// Typed reads of an item's option slots (values are stored as text).
// Integer value; `def` when absent or not an integer.
qint32 ItemOptionInt(const TConfigItem &item, const QString &key, qint32 def);
// "true"/"false" or a number (0 is false); `def` when absent or neither.
bool ItemOptionBool(const TConfigItem &item, const QString &key, bool def);

// Applies the common options to the item's fields, in their fixed order; interval,
// background-interval, width, colours and font-size are expanded by the engine first.
void ReadCommonOptions(TConfigItem &item, TLoadEngine &engine);
