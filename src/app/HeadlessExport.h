#pragma once

#include <QString>

// -export=TEMPLATE: once every active item has been collected (or after a time limit), export
// the items through the template, print the written file's path on stdout and leave the event
// loop (exit code 0, or 1 when nothing was written).
void StartHeadlessExport(const QString &templateName);
