#pragma once

#include <QString>

// The version text of a file ("a.b.c.d", or "a.b.c" when `four` is false): our own executable
// gives the build's version; a Windows program or library (PE file) the file version of its
// version resource; other files (ELF programs among them) carry no version and give empty
// text. Only regular files are read.
QString FileVersionText(const QString &path, bool four = true);
