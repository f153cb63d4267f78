#pragma once

#include "core/ItemModel.h"

#include <QString>

// Replaces the tag found at `pos` (`tagLength` characters) by the text of `value`. A "[spec]"
// right after the tag converts the value through FormatDisplayValue and is replaced with it;
// without a spec a double is written with the pattern "0.######################". An empty or
// null value shows the "null-result" text. A non-empty `regex` rewrites the value text with
// `regexr`. Returns the index just after the inserted text; callers continue searching there,
// so inserted text is never searched again for the same tag. Throws on a failed conversion.
qsizetype ReplacePlaceholder(QString &text, qsizetype pos, qsizetype tagLength, const Variant &value,
                             const QString &regex, const QString &regexr);

// Replaces the named placeholders %name% (any letter case) by the values of `row`, the names
// being `titles` in order. Empty or null values of the row are replaced in the row itself by
// the "null-result" text. An error is logged and gives an empty text.
QString WmiReplaceValues(const QString &tmpl, const TStringArray &titles, TVarArray &row, const QString &regex,
                         const QString &regexr);
// The same with the value names of the item; `row` is usually one of the item's own rows.
QString WmiReplaceValues(const QString &tmpl, const TConfigItem &item, TVarArray &row, const QString &regex,
                         const QString &regexr);

// Replaces the numbered placeholders %1, %2, ... by the values of `row`, the highest number
// first, so that "%12" is taken before "%1". A tag is found even when more digits follow it.
// Empty or null values of the row are replaced in the row itself by the "null-result" text.
// An error is logged and gives an empty text.
QString ReplaceValues(const QString &tmpl, TVarArray &row, const QString &regex, const QString &regexr);

// ReplaceValues on a copy of `row`, without regular expressions: for texts that providers
// build from their own values.
QString ReplaceValuesOf(const QString &tmpl, TVarArray row);
