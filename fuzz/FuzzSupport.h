#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Helpers shared by the fuzz targets.

// The input as bytes (a deep copy: the fuzzer's buffer must not outlive the call).
QByteArray FuzzBytes(const uint8_t *data, size_t size);

// An input may start with the line "@de": the rest is then read under the German locale
// (decimal comma, point as group separator), else under the C locale. Sets QLocale's default
// and returns the input without that line.
QByteArray TakeLocaleLine(const QByteArray &input);

// Splits at the first line feed: `first` without a trailing CR, `rest` after the line feed.
// Without a line feed the whole text is `first`.
void SplitFirstLine(const QByteArray &input, QByteArray &first, QByteArray &rest);

// Fails the run (abort, so libFuzzer keeps the input) with `what` when `condition` is false.
void FuzzCheck(bool condition, const char *what);
