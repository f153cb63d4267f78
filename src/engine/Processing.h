#pragma once

#include "core/ItemModel.h"
#include "engine/ItemOutputs.h"

// One collection: prepares the data record and calls the item's provider. False when the
// provider raised (nothing is then merged).
bool DoProc(TConfigItem &item);
// Turns the raw rows into label and value lines, hides or shows the row, applies alarms,
// colours, the per-item log file, and the per-item CSV file through `outputs` (none without).
// False when something failed.
bool ProcessData(TConfigItem &item, TItemOutputs *outputs = nullptr);
// Adds `text` to `lines`: with multirow each "|" starts a new line, otherwise the text is
// joined to the single line with a comma.
void AddDisplayLines(const QString &text, TStringArray &lines, bool multirow);
// Appends the per-item log lines (one per row) to the item's log file, in the locale's
// encoding with CR LF ends. Throws std::runtime_error when the file cannot be written.
void WriteItemLog(const TConfigItem &item, const QStringList &lines);
