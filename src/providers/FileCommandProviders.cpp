/*
 * Registers nine item kinds with the catalogue. Each call gives the kind name, the function that
 * fills such an item, and that function's name. Every call is independent of the others, so adding
 * a kind takes one more line here and the include that declares its function.
 */
#include "providers/FileCommandProviders.h"

#include "core/Catalogue.h"
#include "providers/CommandItem.h"
#include "providers/EventLog.h"
#include "providers/FileItems.h"
#include "providers/LogSnapshotItems.h"

void RegisterFileCommandProviders()
{
    RegisterItemProvider(QStringLiteral("FILE"), GetFileInfo, QStringLiteral("GetFileInfo"));
    RegisterItemProvider(QStringLiteral("FILEEXIST"), GetFileExist, QStringLiteral("GetFileExist"));
    RegisterItemProvider(QStringLiteral("FILECONTENTS"), GetFileContents, QStringLiteral("GetFileContents"));
    RegisterItemProvider(QStringLiteral("FILE2TEXT"), GetFile2Text, QStringLiteral("GetFile2Text"));
    RegisterItemProvider(QStringLiteral("FILECSV"), GetFileCsv, QStringLiteral("GetFileCsv"));
    RegisterItemProvider(QStringLiteral("CMD"), GetCommandOutput, QStringLiteral("GetCommandOutput"));
    RegisterItemProvider(QStringLiteral("EVENTLOG"), GetEventLog, QStringLiteral("GetEventLog"));
    RegisterItemProvider(QStringLiteral("LOG"), GetLogText, QStringLiteral("GetLogText"));
    RegisterItemProvider(QStringLiteral("SNAPSHOT"), GetSnapshot, QStringLiteral("GetSnapshot"));
}
