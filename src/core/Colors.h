#pragma once

#include <QString>

// "#RRGGBB" becomes "BBGGRR" (read afterwards as a hexadecimal BGR colour); any other text is
// returned unchanged.
QString HtmlColorToBgr(const QString &text);
// The three low bytes of a colour (bits 16-23, 8-15, 0-7) as two decimal digits each.
QString ColorTripletText(qint32 colour);
// Reads a colour as written in a configuration ("BBGGRR" hexadecimal or "#RRGGBB");
// *ok is false when the text is no colour.
qint32 ParseBgrColor(const QString &text, bool *ok = nullptr);
