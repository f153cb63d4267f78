#pragma once

#include "core/ItemModel.h"

// A command that has not ended after this long is ended with its process group, unless its
// item runs in a thread of its own (then the item's thread time-out ends it).
constexpr qint64 CommandTimeLimitMs = 60000;

// CMD: runs "file" with the words of "parameters" (split first, then each word through the
// user variables and %NAME%, so a value is always one argument) in the configuration home.
// One row: execute_result, last_error, exit_code, output ("trim"; line ends shown as "|");
// with "read-as-csv" the output's comma-separated records instead.
void GetCommandOutput(PConfigItem pItem);
// The same with a time limit of its own (tests).
void RunCommandItem(TConfigItem &item, qint64 timeLimitMs);
