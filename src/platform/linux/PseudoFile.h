#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The one way the readers open the files of /proc and /sys, and of the fixture trees that stand
// in for them. These files report a size of 0 and are produced afresh on each read, so they are
// read with plain read() calls, without the buffering of QFile.
//
// Every file is opened O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY: the descriptor never leaks
// into a child process, and a FIFO or terminal planted where a file is expected neither blocks
// the caller nor becomes its terminal. At most a limit of bytes is read; the rest is left.

constexpr qsizetype PseudoFileLimit = 1 << 20;

// Reads the whole file with read() calls until its end, or until `limit` bytes. False, with
// errno's text in *error, when it cannot be opened or read.
bool ReadPseudoFile(const char *path, QByteArray &out, QString *error = nullptr, qsizetype limit = PseudoFileLimit);
bool ReadPseudoFile(const QString &path, QByteArray &out, QString *error = nullptr, qsizetype limit = PseudoFileLimit);

// Reads a file named relative to an open folder with ONE read() into the caller's buffer and
// NUL-terminates it; returns the length read, or -1. For the files of /proc/PID: the kernel
// produces such a file whole on each read, so a buffer with room for it gets one consistent
// snapshot of the process (asking again would only return the end). A longer file is cut at
// `size - 1` bytes.
qsizetype ReadPseudoFileAt(int dirFd, const char *name, char *buf, qsizetype size);

// The first line of a small file (one value of /sys), without its line end and without the white
// space around it; nothing when the file cannot be read.
std::optional<QString> ReadFirstLine(const QString &path);

// Joins a root directory ("/" on a live system; empty counts as "/") and an absolute path
// inside it: every reader takes the root of the tree it reads (the live system's, or a
// fixture's) and reaches its files through this.
QString RootedPath(const QString &root, const QString &absolutePath);
QString RootedPath(const QString &root, const char *absolutePath);
