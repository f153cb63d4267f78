/*
 * Keeps the process-wide options in one static snapshot store made on first use: Options returns
 * the record in force, PublishOptions replaces it, and ResetOptions builds the defaults for a
 * reload.
 */
#include "config/Options.h"

#include "core/Snapshot.h"

namespace {
TSnapshot<TOptions> &Store()
{
    static TSnapshot<TOptions> s;
    return s;
}
} // namespace

std::shared_ptr<const TOptions> Options()
{
    return Store().get();
}

void PublishOptions(const TOptions &options)
{
    Store().publish(options);
}

TOptions ResetOptions(const TOptions &previous)
{
    TOptions o;
    o.left = previous.left;
    o.right = previous.right;
    o.top = previous.top;
    o.bottom = previous.bottom;
    o.formColor = previous.formColor;
    o.fontCharset = previous.fontCharset;
    o.iniMonitorTime = previous.iniMonitorTime;
    return o;
}
