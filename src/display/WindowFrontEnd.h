#pragma once

#include "engine/ProgramCycle.h"

#include <memory>

class TOrvaneMainForm;

// The window as the refresh cycle's front end: owns the main window and the cycle, wires the
// window's callbacks to the cycle and the display's load hooks (measuring, window variables,
// the fixed position) to the window.
class TWindowFrontEnd : public TFrontEnd
{
public:
    // `showWindow` false keeps the window off the screen (rendering to a picture).
    explicit TWindowFrontEnd(bool showWindow = true);
    ~TWindowFrontEnd() override;

    QPaintDevice *Canvas() override;
    int WindowDpi() override;
    void ApplyOptions(const TOptions &options) override;
    void UpdateEntries() override;
    void HideControls() override;
    void InitForm() override;

    TOrvaneMainForm &Form() { return *m_form; }
    TProgramCycle &Cycle() { return *m_cycle; }
    // The first refresh, at once (the timer follows every 900 ms).
    void Start();

private:
    std::unique_ptr<TOrvaneMainForm> m_form;
    std::unique_ptr<TProgramCycle> m_cycle;
};
