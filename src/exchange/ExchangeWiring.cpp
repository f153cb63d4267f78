/*
 * Connects the exchange layer to the program. WireExchange registers three item providers by name.
 * TExchangeServices passes each program-cycle event on to the matching service: served documents
 * and metrics, the data server, shared data blocks or CSV output.
 */
#include "exchange/ExchangeWiring.h"

#include "config/ConfigHome.h"
#include "config/Options.h"
#include "core/Catalogue.h"
#include "core/SharedState.h"
#include "exchange/CsvWriter.h"
#include "exchange/DataDump.h"
#include "exchange/DataServer.h"
#include "exchange/OrvItem.h"
#include "exchange/SampleTemplates.h"
#include "exchange/ServedDocuments.h"
#include "exchange/ServedMetrics.h"
#include "exchange/SharedBlocks.h"

void WireExchange()
{
    RegisterItemProvider(QStringLiteral("COLLECTOR"), GetCollector, QStringLiteral("GetCollector"));
    RegisterItemProvider(QStringLiteral("ORV"), GetOrvData, QStringLiteral("GetOrvData"));
    RegisterItemProvider(QStringLiteral("DATADUMP"), GetDataDump, QStringLiteral("GetDataDump"));
}

void TExchangeServices::BeforeLoad()
{
    CopySampleTemplates();
}

void TExchangeServices::StartServer(const TOptions &o)
{
    // Documents and metrics are enabled and published from the current items before the data
    // server starts. StopServer clears them only after the server has stopped.
    SetServedDocumentsEnabled(true);
    PublishServedDocuments(ConfigItems());
    SetServedMetricsEnabled(o.metrics);
    PublishServedMetrics(ConfigItems());
    StartDataServer(o.serverIp, o.serverPort, o.serverSslPort, o.serverSslCertificate);
}

void TExchangeServices::StopServer()
{
    StopDataServer();
    SetServedDocumentsEnabled(false);
    ClearServedDocuments();
    SetServedMetricsEnabled(false);
    ClearServedMetrics();
}

void TExchangeServices::PublishSharedData(const TConfigItem &item)
{
    SetSharedData(item);
}

// The file name is resolved against the configuration folder by ConfigFilePath.
void TExchangeServices::WriteItemCsv(const TConfigItem &item, const QString &fileName, bool typed)
{
    // The typed variant writes the raw values, the plain one the value texts.
    WriteCsv(ConfigFilePath(fileName), item.RawData, !typed);
}

void TExchangeServices::ItemMerged(const TConfigItem &item)
{
    // A merged item refreshes its served document and its metrics against the whole item list.
    UpdateServedDocument(ConfigItems(), item);
    UpdateServedMetrics(ConfigItems(), item);
}

void TExchangeServices::Shutdown()
{
    // The process ends right after: close the listening ports, but wait for no thread.
    StopServer();
    RemovePublishedBlocks();
}
