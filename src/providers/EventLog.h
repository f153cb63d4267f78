#pragma once

#include "core/ItemModel.h"

// Entries looked at in one collection, matching the filter or not.
constexpr int EventLogScanLimit = 10000;

// EVENTLOG over the systemd journal, newest first: "log" System (the system's journal),
// Application (the system's and the current user's) or Security (the auth and authpriv
// facilities); "journal-dir" reads the journal files of a folder instead of the machine's.
// At most "maxrows" rows whose source passes "filter".
void GetEventLog(PConfigItem pItem);
