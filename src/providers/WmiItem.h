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

// The values of `names` in the first object `query` finds in `ns`: one value per name, in the
// order asked. Each property of the object fills the first name it matches (any letter case),
// and only when its type is an integer one of 32 bits or less or a signed 64-bit one; every
// other position stays empty. A namespace other than the engine's, or a query that does not
// run, leaves them all empty and is logged under "WmiQueryVal".
TVarArray WmiQueryVal(const WqlClassSet &classes, const QString &ns, const QString &query, const QStringList &names);
// Over the classes of the running system.
TVarArray WmiQueryVal(const QString &ns, const QString &query, const QStringList &names);
