#pragma once

#include <QString>
#include <QStringList>

// The files of the configuration in force: the configuration file and every file it includes.
// Nothing the program writes may land in one of them: a log or data file named like the
// configuration would corrupt it and make it reload without end. Any thread may ask.

// Replaces the set; names that do not exist are remembered by path only.
void SetConfigurationFiles(const QStringList &paths);
QStringList ConfigurationFiles();

// True when `path` names one of the files: the same path once links are resolved, or the same
// device and inode (a hard link).
bool IsConfigurationFile(const QString &path);
// The same test for a file already open.
bool IsConfigurationFile(int fd);

// True, after logging once per file under `method`, when `path` is a configuration file that
// must not be written.
bool RefuseConfigurationTarget(const QString &method, const QString &path);
