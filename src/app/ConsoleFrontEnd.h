#pragma once

#include "engine/ProgramCycle.h"

#include <cstdio>

// The headless front end: every refresh prints the shown rows of the current page, label, a
// tab and value, one line per display line, and a blank line after each refresh.
class TConsoleFrontEnd : public TFrontEnd
{
public:
    // Publishes the window variables of every load (width, height, their centres, orvmode)
    // from the configured window size, as a window of that size would.
    explicit TConsoleFrontEnd(FILE *out = stdout);
    TConsoleFrontEnd(const TConsoleFrontEnd &) = delete;
    TConsoleFrontEnd &operator=(const TConsoleFrontEnd &) = delete;

    void PublishWindowVariables() override;
    void ApplyOptions(const TOptions &options) override;
    void UpdateEntries() override;

private:
    FILE *m_out;
};

// The lines a refresh prints, for the items in ConfigItems.
QStringList ConsoleLines();
