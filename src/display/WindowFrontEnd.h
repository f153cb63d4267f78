#pragma once

#include "engine/ProgramCycle.h"

#include <memory>

class TOrvaneMainForm;

// The window as the refresh cycle's front end: owns the main window and the cycle (given
// `services`), connects the window's signals to the cycle, and answers the load's display
// steps (measuring, window variables).
class TWindowFrontEnd : public TFrontEnd
{
public:
    // `showWindow` false keeps the window off the screen (rendering to a picture).
    explicit TWindowFrontEnd(bool showWindow = true, TCycleServices services = {});
    ~TWindowFrontEnd() override;
    TWindowFrontEnd(const TWindowFrontEnd &) = delete;
    TWindowFrontEnd &operator=(const TWindowFrontEnd &) = delete;

    void PublishWindowVariables() override;
    void AfterLoad() override;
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
