#pragma once

#include "core/ItemModel.h"

// The providers of items that show a control or a picture. They run on the collector thread
// and only compute plain settings into the item's copy; the main thread makes and changes the
// controls when it places them.

// NAV: the navigation buttons' settings as one row of named values: font-face, font-size,
// button-width, caption-prev, caption-home, caption-next, hint-prev, hint-home, hint-next and
// color (a BGR number in decimal; empty when the option is absent or no colour).
void GetNav(PConfigItem item);

void RegisterControlItemProviders();

// IMAGE: loads the picture file of option "file" (user variables replaced; a name that does
// not exist as given is looked up in the program's folder) into a new image that the merge
// swaps in; the previous picture stays when the file is missing or cannot be read. One row:
// "text" (the item's description) and "display" (its template).
void GetImage(PConfigItem item);
