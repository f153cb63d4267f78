#pragma once

#include "core/ItemModel.h"

#include <QByteArray>

// One CSV line: every field in double quotes (quotes inside doubled), separated by commas,
// ended by CR LF, in the locale's encoding.
QByteArray CsvLine(const QStringList &fields);

// Appends the item's data to `fileName`, creating it with a header line ("Time Collected" and
// the titles) when it does not exist or is empty. Raw mode writes one line per row of raw
// values, display mode one line per value text; each starts with the collection time. Every line
// is written with one call; a line that a crash cut off all the same is removed (with a warning
// in the log) before the next append, so new lines always start on a line of their own. Does
// nothing for an empty name. False when the file could not be written (logged).
bool WriteCsv(const QString &fileName, const TItemData &data, bool displayMode);
