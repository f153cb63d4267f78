#pragma once

#include "engine/ExchangeControl.h"
#include "engine/ItemOutputs.h"

// Registers the COLLECTOR, ORV and DATADUMP providers; once at start, on the main thread.
void WireExchange();

// The exchange layer as the program cycle drives it: the data server around each load,
// the sample export templates, and each collected item's shared block, CSV lines and served
// document. One per program; the collector calls PublishSharedData and WriteItemCsv from its
// thread (both are thread-safe).
class TExchangeServices : public TExchangeControl, public TItemOutputs
{
public:
    void BeforeLoad() override;
    void StartServer(const TOptions &options) override;
    void StopServer() override;

    void PublishSharedData(const TConfigItem &item) override;
    void WriteItemCsv(const TConfigItem &item, const QString &fileName, bool typed) override;
    void ItemMerged(const TConfigItem &item) override;

    // At exit: stops the data server and removes the shared-memory blocks this process
    // published, without waiting for any thread.
    void Shutdown();
};
