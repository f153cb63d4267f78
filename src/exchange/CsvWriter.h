#pragma once

#include "core/ItemModel.h"

#include <QByteArray>

// One CSV line: every field in double quotes (quotes inside doubled), separated by commas,
// ended by CR LF, in the locale's encoding.
QByteArray CsvLine(const QStringList &fields);

// Appends the item's data to `fileName`, creating it with a header line ("Time Collected" and
// the titles) when it does not exist. Raw mode writes one line per row of raw values, display
// mode one line per value text; each starts with the collection time. Every line is written
// whole with one call, so a crash never leaves half a line. Does nothing for an empty name.
// False when the file could not be written (logged).
bool WriteCsv(const QString &fileName, const TItemData &data, bool displayMode);
