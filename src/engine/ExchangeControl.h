#pragma once

struct TOptions;

// What the program cycle asks of the exchange layer around each load. Main thread. This
// base does nothing (no data server, no sample templates).
class TExchangeControl
{
public:
    virtual ~TExchangeControl() = default;
    // Before each load: the sample export templates into the configuration home.
    virtual void BeforeLoad() {}
    // After a load whose options turn the server on; before the next load, and at exit.
    virtual void StartServer(const TOptions &options) { (void)options; }
    virtual void StopServer() {}
};
