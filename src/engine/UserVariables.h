#pragma once

#include "core/ItemModel.h"

#include <QList>
#include <QString>

// The process-wide store of user variables (%name% in templates), in order of first
// assignment; keys compare without regard to case. It is reached from the collector and from
// the main thread and is guarded by one mutex; readers take a copy of the list (implicitly
// shared, so a copy costs one reference count) and expand outside the lock.

// Replaces the key and value of the variable with this key (any case), or appends one.
void SetUserVariable(const QString &key, const Variant &value);
void ClearUserVariables();
// The variables in order; a copy.
QList<TUserVariable> UserVariables();
// The value of a variable, or an empty Variant when there is none.
Variant UserVariableValue(const QString &key);

// The variables the window keeps current: "width" and "height" (client size in pixels at 96
// dots per inch, truncated), "center-h" and "center-v" (half of them) and "orvmode".
void SetWindowVariables(int clientWidth, int clientHeight, double dpi);

// Passes over a text end when one replaces nothing or after this many passes, so that a
// variable that refers to itself cannot expand for ever; the text stops growing at
// MaxExpandedLength characters.
constexpr int MaxVariablePasses = 10;
constexpr qsizetype MaxExpandedLength = 1 << 18;

// Expands %key% references (a format spec in square brackets may follow the tag). Passes repeat
// so that a variable whose value holds another variable's tag is expanded too. A pass visits only
// the variables whose tags occur (found through an index by key), so the cost follows the text
// and its tags, not the number of variables. An error is logged and gives an empty text.
QString ReplaceUserVariables(const QString &text);
