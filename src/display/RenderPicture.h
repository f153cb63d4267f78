#pragma once

#include "engine/ProgramCycle.h"

#include <QString>

// True when every shown item of the current page that has a provider has been collected at
// least once.
bool CurrentPageCollected();

// Runs the window off screen until the current page has been collected once (or `timeoutMs`
// has passed), writes the window's content to `fileName` as PNG and returns the exit code:
// 0 when written, 1 otherwise (the reason on stderr). The cycle drives `services` as the
// window's would. Needs a running QApplication.
int RenderToPicture(const QString &fileName, TCycleServices services = {}, int timeoutMs = 60000);
