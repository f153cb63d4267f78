#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads a small text file of the kernel's pseudo file systems (or of a fixture tree) in one
// go, without the buffering of QFile: /proc files are produced on each read, so they are read
// with plain read() calls until the end or `limit` bytes. Returns false with errno's text in
// *error when the file cannot be opened or read.
bool ReadSysTextFile(const QString &path, QByteArray &out, QString *error = nullptr, qsizetype limit = 1 << 20);

// The same for a path already encoded for the file system; used on hot paths.
bool ReadSysTextFile(const char *path, QByteArray &out, QString *error = nullptr, qsizetype limit = 1 << 20);

// The first line of a small file, trimmed; nothing when the file cannot be read.
std::optional<QString> ReadSysFirstLine(const QString &path);

// Joins a root directory ("/" on a live system) and an absolute path inside it.
QString RootedPath(const QString &root, const char *absolutePath);
