#pragma once

// OptionText lives with the option store.
#include "core/OptionStore.h"
