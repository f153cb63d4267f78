#pragma once

// What the program cycle asks of the watches that keep items up to date between collections
// (the REGISTRY items' watch list). Main thread. This base does nothing.
class TWatchControl
{
public:
    virtual ~TWatchControl() = default;
    // After each load, once the items are built: the watches anew from the items.
    virtual void EnableWatches() {}
    // Each display update, before the rows are laid out: watches follow their items' keys.
    virtual void RefreshWatchKeys() {}
    // At exit: every watch stops, without waiting on anything that waits for the main thread.
    virtual void StopWatches() {}
};
