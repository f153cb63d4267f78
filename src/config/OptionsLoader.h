#pragma once

#include "config/InfoFile.h"
#include "config/Options.h"
#include "core/SharedState.h"

// What one load reads besides the items: the options, the fixed texts and the menu entries.
// LoadOptions publishes them when the load is done.
struct TLoadedSettings
{
    TOptions options;
    TTextStrings texts;
    TMenuEntries menu = DefaultMenuEntries();
    // The user has placed the window: left, right, top and bottom are then not read.
    bool positionFixed = false;
};

// The section the options come from: "options", or "options-w" when that section exists, or
// "screen-saver" for the s and p switches when it exists; the o switch names it outright.
QString OptionSection(const TInfoFile &ini);

// Reads the option keys in their fixed order, the [text] strings, the menu entries, the
// logging keys (unless the debug switch is given) and [functions]. An error stops the reading
// at that key (logged as "_LoadOptions", and printed on stderr since logging may be off); the
// keys after it keep their defaults.
void _LoadOptions(const TInfoFile &ini, TLoadedSettings &settings);
