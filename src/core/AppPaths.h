#pragma once

#include <QString>

// Full path of the running executable.
QString ExecutablePath();
// Folder of the running executable, with its trailing separator.
QString ExecutableDir();
// Folder the program was started from (captured at start, before any change of folder).
QString StartupDir();
void CaptureStartupDir();
// Makes a file name given on the command line absolute against the start-up folder.
QString AbsoluteFromStartup(const QString &fileName);
