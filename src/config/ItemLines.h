#pragma once

#include "core/ItemModel.h"

// The text forms of one [items] line.

// "SET name = value" (SET in any case, then a blank) becomes "SET=key:name,value:value" with
// name and value trimmed and their commas escaped, so a value may hold commas. Other lines
// are returned unchanged.
QString RewriteSetLine(const QString &line);

// Keyword and option text of a line: the keyword is the text before the first '=', trimmed
// and upper-cased; the options follow it with leading blanks removed. A line without '=' is
// a keyword alone, kept as written.
struct TItemLine
{
    QString Keyword;
    QString Options;
};
TItemLine SplitItemLine(const QString &line);

// Fills the item's option slots from "key:value,key:value". "\," is a comma inside a value,
// "\&" becomes "&&", "\:" is a colon that does not separate key from value. A text without
// any key:value pair is stored whole, unchanged, as the "text" option.
void ParseOptions(TConfigItem &item, const QString &optionText);
