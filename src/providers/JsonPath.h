#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Looks up a path in a JSON document: member names joined by full stops, array elements as
// [index] ("a.b", "list[2].name", "m[0][1]"). Returns the value's text: a string unescaped,
// a number as written in the document, true/false as such, null as empty text, an object or
// array as compact JSON. No value when the document is not valid JSON or the path is absent.
std::optional<QString> JsonPathText(const QByteArray &json, const QString &path);
