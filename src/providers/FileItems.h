#pragma once

#include "core/ItemModel.h"

// The file items. A file name is the "file" option through the user variables and %NAME%,
// with "\" read as "/". FILECONTENTS, FILE2TEXT and FILECSV read a relative name that names
// nothing from the configuration home instead; they show nothing when there is no file.

// FILE: name, size (a folder: every file below it), version, creation, last-write and
// last-access times; size -1 when nothing has that name.
void GetFileInfo(PConfigItem pItem);
// FILEEXIST: whether a file (anything but a folder) has that name.
void GetFileExist(PConfigItem pItem);
// FILECONTENTS: the first "top" and the last "tail" lines (every line when both are 0), each
// through the user variables and %NAME%.
void GetFileContents(PConfigItem pItem);
// FILE2TEXT: name and value of every "name=value" line, or of those whose name is "key".
void GetFile2Text(PConfigItem pItem);
// FILECSV: the file's comma-separated records ("csv-header", "csv-field-count").
void GetFileCsv(PConfigItem pItem);

// The name an item's "file" option gives.
QString ItemFileName(const TConfigItem &item);
// A relative name that names nothing, read from the configuration home when it names a file
// there.
QString WithHomeFallback(const QString &name);
