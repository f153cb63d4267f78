#pragma once

#include "core/ItemModel.h"

// Named shared-memory blocks that carry an item's raw-data document to other processes of the
// same user. A block holds the document in UTF-16LE followed by a two-byte zero; its last 32
// bytes name the process that published into it last (pid and start time). Blocks are POSIX
// shared memory, owner-only, with the user's id in the name, so one user's instances never see
// another user's blocks.

// The POSIX name of the block of an item uid (lower-cased; characters outside letters,
// digits, "-", "_", "." and "~" percent-encoded).
QString SharedBlockName(const QString &uid);

// Writes `text` (CR and LF removed at both ends) into the block `uid`, creating it or growing
// it first when the text would not fit. The publishing handles are this process's own, kept
// apart from any block a COLLECTOR item reads. False with `error` set on failure.
bool PublishSharedText(const QString &uid, const QString &text, QString *error = nullptr);

// The text of the block `uid`, cut at the first zero character. False when the block cannot
// be opened, is not a regular file of this user (a FIFO, a symbolic link), names no publisher,
// or its publisher has ended (a block left behind by a killed instance): `errorCode` receives
// an errno value and `why` the reason in words.
bool ReadSharedText(const QString &uid, QString &text, int *errorCode = nullptr, QString *why = nullptr);

// Removes the blocks this process has published (at exit), each only when this process was the
// last to publish into it.
void RemovePublishedBlocks();

// Publishes the item's document in its block when it has raw values (collector thread).
void SetSharedData(const TConfigItem &item);

// The document found in the block `name`, or empty text (the failure is logged).
QString GetCollectorData(const QString &name);

// Provider of COLLECTOR: shows the data another instance published under "name".
void GetCollector(PConfigItem item);
