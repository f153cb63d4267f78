#pragma once

#include "core/ItemModel.h"

// The documents the data server hands out: a copy per item uid that the main thread refreshes
// after every merge, so that the server's event loops read a consistent document without
// touching the item list and without waiting for the main thread.

// Starts (or stops) keeping documents; while off, refreshes cost nothing.
void SetServedDocumentsEnabled(bool enabled);
// Rebuilds every document from `items` (main thread; at server start).
void PublishServedDocuments(const TConfigArray &items);
// Refreshes the document of one item just merged into `items` (main thread). Of several items
// with the same uid the first one is served.
void UpdateServedDocument(const TConfigArray &items, const TConfigItem &item);
void ClearServedDocuments();

// The document of the item whose uid equals `uid` without regard to case; empty when none.
// Any thread.
QString GetRawDataXmlByUid(const QString &uid);
