#pragma once

#include "core/ItemModel.h"

// The 21-slot option store of an item. Names compare without regard to case; slots are
// scanned from 0 to 20.
Variant GetOption(const TConfigItem &item, const QString &name, const Variant &def);
bool OptionExists(const TConfigItem &item, const QString &name);
// Stores the option in the first slot that is free or already holds the name; when every slot
// holds another name the option is dropped without a message.
void SetOption(TConfigItem &item, const QString &name, const Variant &value);

// An option as text; `def` when the item does not have it.
QString OptionText(const TConfigItem &item, const QString &name, const QString &def = QString());

// Typed reads: the option converted, or `def` when it is absent or does not convert.
int OptionInt(const TConfigItem &item, const QString &name, int def);
qint64 OptionInt64(const TConfigItem &item, const QString &name, qint64 def);
double OptionDouble(const TConfigItem &item, const QString &name, double def);
bool OptionBool(const TConfigItem &item, const QString &name, bool def);

// Provider-contract helpers: replace the value names, and set or append one row of values.
void SetStringArray(TStringArray &target, const QStringList &names);
void SetDataArray(TDataArray &target, const TVarArray &values, bool append);
