#pragma once

#include "core/OptionStore.h"

#include "core/ItemModel.h"

// Typed reads of an item's option slots (values are stored as text).
// Integer value; `def` when absent or not an integer. With `expand`, user variables and
// expressions are replaced first.
qint32 ItemOptionInt(const TConfigItem &item, const QString &key, qint32 def, bool expand = false);
// "true"/"false" or a number (0 is false); `def` when absent or neither.
bool ItemOptionBool(const TConfigItem &item, const QString &key, bool def);

struct TLayoutState;
// Applies the common options to the item's fields, in their fixed order.
void ReadCommonOptions(TConfigItem &item);
