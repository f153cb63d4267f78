/*
 * Returns the one process-wide hook table, built on first call.
 */
#include "engine/EngineHooks.h"

TEngineHooks &EngineHooks()
{
    static TEngineHooks hooks;
    return hooks;
}
