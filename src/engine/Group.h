#pragma once

#include "core/ItemModel.h"

#include <QSet>

// Provider of GROUP: appends the rows, value names and lines of its member items.
void GetGroup(PConfigItem item);
// The member list of an "items" text: lower-cased, split at spaces, members that are groups
// replaced by their own members. A group met again while it is being expanded is reported
// and cut. Main thread (reads ConfigItems).
QString ExpandGroupMembers(const QString &items, QSet<QString> *expanding = nullptr);
