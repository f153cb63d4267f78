#pragma once

#include <QString>

// Expands the escapes of the templates, each step on the result of the previous one:
// "\t" tab, then "\s" space, then "\r" carriage return, then "\n" line feed, then "\\" one
// backslash.
QString ExpandEscapes(const QString &text);
