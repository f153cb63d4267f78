#pragma once

#include "core/ItemModel.h"

#include <QImage>

// LOG: writes "text" (user variables, escapes, expressions) to the log at the user level.
void GetLogText(PConfigItem pItem);

// SNAPSHOT: the window's picture drawn at ("left", "top") over a background (the "infile"
// picture, PNG or JPEG, or "width" x "height" of "bgcolor", by default the window's size and
// colour), black in the picture left out, saved to "outfile" as PNG or JPEG by its extension.
void GetSnapshot(PConfigItem pItem);

// The drawing itself: `capture` over `background` at (left, top), its black pixels left out.
QImage ComposeSnapshot(const QImage &background, const QImage &capture, int left, int top);
