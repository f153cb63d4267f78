#pragma once

#include <QString>

// Total size in bytes of the regular files below a folder, recursively. Symbolic links are
// not followed (a link loop cannot make the walk endless) and count nothing; a sub-folder that
// cannot be read is skipped, and `skipped` (when given) counts such folders.
qint64 DirectorySize(const QString &folder, int *skipped = nullptr);
