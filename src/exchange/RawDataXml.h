#pragma once

#include "core/ItemModel.h"

// The raw-data document: an item's raw values with their names and types, and its display
// lines, as one XML text that other instances read back.

// The document of an item; empty text after an error (logged).
QString CreateRawDataXml(const TConfigItem &item);

// Reads a document into `data`: titles and rows are appended to what `data` holds, labels and
// value texts likewise. True when the root is <orvane> and it has <raw_values>. `rawFound` and
// `displayFound` tell which parts were present. Malformed text is logged and sets LastError.
bool ConvertXmlToData(const QString &text, TItemData &data, bool &rawFound, bool &displayFound);

// Text escaped for XML element content or attribute values; characters XML cannot carry
// become U+FFFD.
QString XmlEscape(const QString &text);

// A display line without the placeholder of its chart: the first "%chart%" (any case) removed
// and blanks trimmed at both ends; a line without one is returned as it is.
QString WithoutChartMarker(const QString &line);
