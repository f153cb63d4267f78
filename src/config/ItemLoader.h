#pragma once

#include "config/InfoFile.h"
#include "config/LoadServices.h"
#include "config/Options.h"
#include "core/ItemModel.h"

#include <QStringList>

// Building ConfigItems from the [items] section.
//
// Lines are either layout directives (PAGE, FONT-SIZE, COLOR, BEGIN-ONLOAD, ...) that change
// the state applied to the lines below them, or item lines KEYWORD=key:value,... that append
// one item copied from the catalogue. Option texts are expanded, and load-time items run,
// through the engine the load was given.

// The state that directives change and new items copy. One per load.
struct TLayoutState
{
    TLayoutState(TOptions &opts, TLoadEngine &loadEngine);

    TOptions &options; // directives may change a few display options
    TLoadEngine &engine;
    qint32 colour = 0xF0F0F0;
    qint32 textColour = 0xF0F0F0;
    bool wide = false;
    qint32 currentPage = 1;
    QString fontFace;
    qint32 fontSize = 0;     // current size
    qint32 baseFontSize = 0; // base of FONT-SIZE percentages
    qint32 align = 0;
    qint32 textAlign = 0;
    bool onload = false; // inside BEGIN-ONLOAD ... END-ONLOAD
    qint32 skip = 0;     // lines still to be ignored after a false load-time IF
};

// Reads [items] and builds ConfigItems. A missing, empty or oversized section gives two
// comment items that show the problem and the configuration file name.
void LoadItems(const TInfoFile &ini, TOptions &options, const QString &configFileName, TLoadEngine &engine);
// Replaces each "set-section=key:NAME,value:SECTION" line by an empty line after storing the
// section's text as the user variable NAME.
void ApplySetSections(QStringList &lines, const TInfoFile &ini, TLoadEngine &engine);
// Builds ConfigItems from the lines, places global items and carries chart history over.
void SetConfig(QStringList lines, TLayoutState &state);
// Applies one directive or appends one item.
void AddConfItem(const QString &line, TLayoutState &state);
// Copies items with the "global" option onto the pages.
void SetGlobalItems();
// Frees every item of the array with its Next chain, then empties it.
void ClearConfig(TConfigArray &items);
