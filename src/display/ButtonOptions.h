#pragma once

#include "core/ItemModel.h"

#include <QString>

// What a BUTTON item's options say about its button, read on the main thread at every
// placement (user variables replaced where the option allows them).
struct TButtonOptions
{
    int FontSize = 0;
    QString FontFace;
    QString Caption; // "|" of the display template become line breaks
    QString Uri;
    QString Args;
    QString Hint;
    int Left = 0;
    qint8 FontStyle = 0; // StyleBold | StyleItalic | StyleUnderline
    qint32 Color = 0;
    qint32 ButtonColor = DefaultButtonColor;
    int Bevel = 2;
    bool Hyperlink = false;
    qint32 HoverColor = 0;
    int Width = -1;  // 96-dpi pixels; negative: measured
    int Height = -1; // 96-dpi pixels; 1 or less: measured

    static constexpr qint32 DefaultButtonColor = 0xB57543;
};

TButtonOptions ReadButtonOptions(const TConfigItem &item);
// A colour option: user variables replaced, "#RRGGBB" accepted; `fallback` when the option is
// absent, empty or no hexadecimal number.
qint32 ReadColorOption(const TConfigItem &item, const QString &name, qint32 fallback);

// Left edge of a flowing button of width `w` between `left` and `right`. With an anchor letter
// ('l', 'c', 'r') the letter decides; without one the value alignment code: 0 the left edge
// plus the "left" option, 1 right, 2 centred (both left values already scaled). Divisions
// truncate toward zero.
int FlowingButtonX(QChar letter, int alignCode, int left, int right, int w, int leftOption);
// Left edge of something of width `w` anchored at x by its letter: 'c' centre, 'r' right end,
// anything else left end (positioned buttons, navigation, pictures and boxes).
int AnchoredX(QChar letter, int x, int w);
// Left edge of a flowing navigation row of width `w` in a window `clientWidth` wide, starting
// at `base`. Its codes differ from a button's: -1 left, 0 centred in base..right edge, 1
// right, anything else 0; letters 'l', 'c', 'r' override.
int NavigationX(QChar letter, int alignCode, int base, int clientWidth, int w);
