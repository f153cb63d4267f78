#pragma once

#include <QByteArray>

// Small helpers for the pseudo files of /proc and /sys, which report a size of 0 and must be
// read until the end.

// Reads the whole file into `out` (at most `limit` bytes). False when it cannot be opened or read.
bool ReadPseudoFile(const QByteArray &path, QByteArray &out, qsizetype limit = 1 << 20);
// Reads a small file the kernel produces whole on each read (/proc/PID/stat and its
// neighbours) into a caller's buffer with one read; returns the length read or -1. A longer
// file is cut at the buffer's size. The text is NUL-terminated.
qsizetype ReadPseudoFileInto(const char *path, char *buf, qsizetype size);
// The same for a file named relative to an open folder (openat); AT_FDCWD for the current one.
qsizetype ReadPseudoFileAt(int dirFd, const char *name, char *buf, qsizetype size);
// The first line of a small file without its line end; false when unreadable.
bool ReadFirstLine(const QByteArray &path, QByteArray &line);
