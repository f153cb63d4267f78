#include "exchange/ExchangeWiring.h"

#include "config/ConfigHome.h"
#include "config/ConfigHooks.h"
#include "config/Options.h"
#include "core/Catalogue.h"
#include "core/SharedState.h"
#include "engine/EngineHooks.h"
#include "engine/ProgramCycle.h"
#include "exchange/CsvWriter.h"
#include "exchange/DataDump.h"
#include "exchange/DataServer.h"
#include "exchange/OrvItem.h"
#include "exchange/SampleTemplates.h"
#include "exchange/ServedDocuments.h"
#include "exchange/SharedBlocks.h"

namespace {
void StartServerHook(const TOptions &o)
{
    SetServedDocumentsEnabled(true);
    PublishServedDocuments(ConfigItems);
    StartDataServer(o.serverIp, o.serverPort, o.serverSslPort, o.serverSslCertificate);
}

void StopServerHook()
{
    StopDataServer();
    SetServedDocumentsEnabled(false);
    ClearServedDocuments();
}
} // namespace

void WireExchange()
{
    RegisterItemProvider(QStringLiteral("COLLECTOR"), GetCollector, QStringLiteral("GetCollector"));
    RegisterItemProvider(QStringLiteral("ORV"), GetOrvData, QStringLiteral("GetOrvData"));
    RegisterItemProvider(QStringLiteral("DATADUMP"), GetDataDump, QStringLiteral("GetDataDump"));

    TEngineHooks &e = EngineHooks();
    e.PublishSharedData = [](TConfigItem &item) { SetSharedData(item); };
    e.WriteItemCsv = [](const TConfigItem &item, const QString &fileName, bool typed) {
        // The typed variant writes the raw values, the plain one the value texts.
        WriteCsv(ConfigFilePath(fileName), item.RawData, !typed);
    };
    e.ItemMerged = [](TConfigItem &item) { UpdateServedDocument(ConfigItems, item); };

    TServerHooks &s = ServerHooks();
    s.Start = StartServerHook;
    s.Stop = StopServerHook;

    if (!ConfigHooks().CopySampleTemplates)
        ConfigHooks().CopySampleTemplates = [] { CopySampleTemplates(); };
}

void ShutdownExchange()
{
    // The process ends right after: close the listening ports, but wait for no thread.
    StopServerHook();
    RemovePublishedBlocks();
}
