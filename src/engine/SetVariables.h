#pragma once

#include "core/ItemModel.h"

// The "set" option of an item: space-separated words "name=template" or "name" (which stores
// `joined`, the item's whole value text). Templates are expanded with the item's first row,
// then user variables and expressions, and stored as user variables.
void SetUserVariables(TConfigItem &item, const QString &joined);
