#pragma once

#include "core/ItemModel.h"

class WqlClassSet;

// The WMI item: runs the query of its "select" and "query" options over `classes` and gives
// one row per object with every selected property; each datetime property is followed by its
// eight parts, and the row count comes last when the display asks for "%rowcount%".
void CollectCustomWMI(TConfigItem &item, const WqlClassSet &classes);

// The provider of WMI, over the classes of the running system.
void GetCustomWMI(PConfigItem pItem);

// A value of a numeric CIM type as the item stores it: a currency value, or empty when it is
// null or outside the currency range.
Variant WmiNumericValue(const Variant &value, int cimType);
