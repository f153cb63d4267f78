#pragma once

#include "core/ItemModel.h"

// Export of what is shown through a user-editable template (text, HTML, XML, RTF or any other
// text format). The part between <orv-items> and </orv-items> repeats for every display line.

// Writes the document made from `templatePath` and `items` into a new owner-only file in the
// temporary folder, named "tmp…" with the template's extension; returns its path, or empty
// text when nothing was written (logged).
QString ExportToFile(const QString &templatePath, const TConfigArray &items);

// The document text itself; false when the template lacks its item markers.
bool BuildExport(const QString &templateText, const QString &extension, const TConfigArray &items, QString &output);

// Text escaped for the output format (".html", ".htm", ".xml", ".rtf", anything else plain).
QString EscapeExportText(const QString &text, const QString &extension);
QString RtfEscape(const QString &text);
// Text wrapped in the item's bold, italic and underline markup (HTML and RTF).
QString StyleExportText(const TConfigItem &item, const QString &text, const QString &extension);
