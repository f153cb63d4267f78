#pragma once

#include "engine/ProgramCycle.h"

#include <cstdio>

// The headless front end: every refresh prints the shown rows of the current page, label, a
// tab and value, one line per display line, and a blank line after each refresh.
class TConsoleFrontEnd : public TFrontEnd
{
public:
    explicit TConsoleFrontEnd(FILE *out = stdout) : m_out(out) {}
    void UpdateEntries() override;

private:
    FILE *m_out;
};

// The lines a refresh prints, for the items in ConfigItems.
QStringList ConsoleLines();
