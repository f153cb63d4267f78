/*
 * Builds the main window and the program cycle and joins them. The window's signals are forwarded
 * to the cycle, and the cycle calls back through the TFrontEnd methods here for the canvas,
 * density, options, entries and controls. The window is created before the cycle, and the capture
 * hook set here renders the window's picture until the destructor removes it.
 */
#include "display/WindowFrontEnd.h"

#include "config/Options.h"
#include "core/Logging.h"
#include "core/Scale.h"
#include "core/SharedState.h"
#include "core/Ticks.h"
#include "core/WindowCapture.h"
#include "display/ItemControls.h"
#include "display/MainForm.h"
#include "display/TextLayout.h"

#include <QTimer>

TWindowFrontEnd::TWindowFrontEnd(bool showWindow, TCycleServices services)
{
    WriteLog(QStringLiteral("CreateWindowForm"), QString(), logUI);
    m_form = std::make_unique<TOrvaneMainForm>(showWindow);
    m_cycle = std::make_unique<TProgramCycle>(*this, services);
    TOrvaneMainForm *form = m_form.get();
    TProgramCycle *cycle = m_cycle.get();
    SetWindowCapture([form] { return form->RenderPicture(); });

    // The window is the context object of every connection, so the connections end when it is
    // destroyed.
    QObject::connect(form, &TOrvaneMainForm::dataRefreshRequested, form, [cycle] {
        WriteLog(QStringLiteral("OnDataRefresh"), QString(), logUI);
        cycle->DoDataRefresh();
    });
    QObject::connect(form, &TOrvaneMainForm::displayRefreshRequested, form, [cycle] { cycle->OnDisplayRefresh(); });
    QObject::connect(form, &TOrvaneMainForm::displayChanged, form, [cycle] { cycle->OnDisplayChange(); });
    QObject::connect(form, &TOrvaneMainForm::restartRequested, form, [cycle] { cycle->OnRestart(); });
    QObject::connect(form, &TOrvaneMainForm::pageSelected, form, [cycle, form](int page) {
        cycle->OnPageSelect(page);
        // Show the new page now rather than at the next tick.
        QTimer::singleShot(0, form, [form] { form->Tick(); });
    });
    QObject::connect(form, &TOrvaneMainForm::moveFinished, form, [cycle, form] {
        cycle->OnExitMove(form->x(), form->y(), form->width(), form->ContentHeight());
        // Read after OnExitMove, so the window gets the value the cycle holds once the move is
        // handled.
        form->PositionFixed = cycle->PositionFixed;
    });
    QObject::connect(form, &TOrvaneMainForm::userResizing, form, [cycle] { cycle->OnSizing(); });
}

TWindowFrontEnd::~TWindowFrontEnd()
{
    // Cleared while the members still exist, since the hook holds a raw pointer to the window.
    SetWindowCapture({});
}

void TWindowFrontEnd::PublishWindowVariables()
{
    m_form->PublishWindowVariables();
}

void TWindowFrontEnd::AfterLoad()
{
    const auto o = Options();
    m_form->Controls().Rebuild();
    m_form->Layout.MeasureItems(CurrentDpi(), o->lineSpacing, o->fontQuality);
}

void TWindowFrontEnd::Start()
{
    // Deferred to the event loop, so the first tick runs once the loop starts rather than inside
    // this call.
    QTimer::singleShot(0, m_form.get(), [this] { m_form->Tick(); });
}

QPaintDevice *TWindowFrontEnd::Canvas()
{
    // Made lazily at the window size, at least 1×1 so a zero-sized window still gets a usable
    // image; an existing bitmap is kept.
    if (m_form->Bitmap.isNull())
        m_form->Bitmap = QImage(qMax(m_form->width(), 1), qMax(m_form->height(), 1), QImage::Format_RGB32);
    return &m_form->Bitmap;
}

int TWindowFrontEnd::WindowDpi()
{
    return m_form->ScreenDpi();
}

void TWindowFrontEnd::ApplyOptions(const TOptions &o)
{
    const auto texts = TextStrings();
    m_form->SetFormOptions(o.wWidth, o.wHeight, o.toolbar, texts->navPrevious, texts->navHome, texts->navNext);
    m_form->ContextMenu = o.contextMenu;
    m_form->AutoHome = quint32(qMax(o.autoHome, 0));
    m_form->AutoHomeLastEvent = TickCount64();
    m_form->SetTopMost(o.topmost);
}

void TWindowFrontEnd::UpdateEntries()
{
    m_form->UpdateEntries(m_cycle->Sizing);
}

// The :: reaches the free HideControls instead of this member.
void TWindowFrontEnd::HideControls()
{
    ::HideControls();
}

void TWindowFrontEnd::InitForm()
{
    m_form->InitForm();
}
