#pragma once

#include "core/ItemModel.h"

// HTTPGET: "source" fetched with "timeout"; without "json-keys" one value "result", the
// reply text; with "json-keys" one value per path, named by the path.
void GetHttpGet(PConfigItem pItem);
