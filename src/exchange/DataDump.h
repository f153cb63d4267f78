#pragma once

#include "core/ItemModel.h"

// The dump file of one item: folder (with its separator), the uid (the keyword when there is
// none; path separators replaced), "_", the collection time as yyyyMMddhhmmss, ".csv".
QString DumpFileName(const QString &folder, const TConfigItem &item);

// Writes one dump file per collected item of `items` (except DATADUMP items) into `folder`.
// Returns the number written; sets `error` when the folder cannot be made.
int DumpItems(const QString &folder, const TConfigArray &items, QString &error);

// Provider of DATADUMP.
void GetDataDump(PConfigItem item);
