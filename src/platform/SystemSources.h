#pragma once

#include <QString>

// Where the system-information providers read: the root of the file system tree that holds
// /proc, /sys and /etc ("/" on a live system) and the name of the temperature block. Tests
// point these at fixture trees and private block names.
struct TSystemSources
{
    QString Root = QStringLiteral("/");
    QString CoreTempBlock = QStringLiteral("/CoreTempMappingObject");
};

TSystemSources SystemSources();
void SetSystemSources(const TSystemSources &sources);
