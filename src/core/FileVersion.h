#pragma once

#include <QString>

// The version text of a file: our own executable gives the build's version ("a.b.c.d", or
// "a.b.c" when `four` is false); other files carry no version and give empty text.
QString FileVersionText(const QString &path, bool four = true);
