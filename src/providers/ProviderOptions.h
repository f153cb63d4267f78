#pragma once

// Typed option reads live with the option store.
#include "core/OptionStore.h"
