#pragma once

#include <QStringList>

// The program's arguments without the program name. Set once in main before any thread runs.
void SetCommandLine(const QStringList &arguments);
const QStringList &CommandLineArguments();

// True when some argument is a switch ("-" or "--" then the name) whose first
// name-length-plus-one characters match, so "s" is also present for "-screensaver".
// An argument beginning with "/" is a path, never a switch.
bool SwitchPresent(const QString &name);
// The text after the first "=" of the first switch argument whose name (the text between the
// dashes and the "=") equals `name`; empty when there is none.
QString SwitchValue(const QString &name);
