#pragma once

#include "core/ItemModel.h"

// An item option as text ("" or `def` when the item does not have it).
QString OptionText(const TConfigItem &item, const QString &name, const QString &def = QString());
