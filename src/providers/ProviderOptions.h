#pragma once

#include "core/ItemModel.h"

#include <QString>

// Typed reads of an item's options with their defaults, as the providers use them.
QString OptionText(const TConfigItem &item, const QString &name, const QString &def = QString());
int OptionInt(const TConfigItem &item, const QString &name, int def);
qint64 OptionInt64(const TConfigItem &item, const QString &name, qint64 def);
double OptionDouble(const TConfigItem &item, const QString &name, double def);
bool OptionBool(const TConfigItem &item, const QString &name, bool def);
