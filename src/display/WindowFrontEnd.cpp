#include "display/WindowFrontEnd.h"

#include "config/ConfigHooks.h"
#include "config/Options.h"
#include "core/Logging.h"
#include "core/Scale.h"
#include "core/SharedState.h"
#include "core/Ticks.h"
#include "display/MainForm.h"
#include "display/TextLayout.h"

#include <QTimer>

TWindowFrontEnd::TWindowFrontEnd(bool showWindow)
{
    WriteLog(QStringLiteral("CreateWindowForm"), QString(), logUI);
    m_form = std::make_unique<TOrvaneMainForm>(showWindow);
    m_cycle = std::make_unique<TProgramCycle>(*this);
    TOrvaneMainForm &form = *m_form;
    TProgramCycle &cycle = *m_cycle;

    form.OnDataRefresh = [&cycle] {
        WriteLog(QStringLiteral("OnDataRefresh"), QString(), logUI);
        cycle.DoDataRefresh();
    };
    form.OnDisplayRefresh = [&cycle] { cycle.OnDisplayRefresh(); };
    form.OnRestart = [&cycle] { cycle.OnRestart(); };
    form.OnDisplayChange = [&cycle] { cycle.OnDisplayChange(); };
    form.OnPageSelect = [&cycle, &form](int page) {
        cycle.OnPageSelect(page);
        // Show the new page now rather than at the next tick.
        QTimer::singleShot(0, &form, [&form] { form.Tick(); });
    };
    form.OnExitMove = [&cycle, &form] {
        cycle.OnExitMove(form.x(), form.y(), form.width(), form.ContentHeight());
    };
    form.OnSizing = [&cycle] { cycle.OnSizing(); };
    form.OnSize = [&form] { form.PublishWindowVariables(); };
    form.PositionFixed = [&cycle] { return cycle.PositionFixed; };

    TConfigHooks &h = ConfigHooks();
    h.AfterLoad = [&form](QPaintDevice *) {
        const auto o = Options();
        form.Layout.MeasureItems(CurrentDpi(), o->lineSpacing, o->fontQuality);
    };
    h.SetWindowVariables = [&form] { form.PublishWindowVariables(); };
    h.PositionFixed = [&cycle] { return cycle.PositionFixed; };
}

TWindowFrontEnd::~TWindowFrontEnd()
{
    TConfigHooks &h = ConfigHooks();
    h.AfterLoad = nullptr;
    h.SetWindowVariables = nullptr;
    h.PositionFixed = nullptr;
}

void TWindowFrontEnd::Start()
{
    QTimer::singleShot(0, m_form.get(), [this] { m_form->Tick(); });
}

QPaintDevice *TWindowFrontEnd::Canvas()
{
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

void TWindowFrontEnd::HideControls()
{
    ::HideControls();
}

void TWindowFrontEnd::InitForm()
{
    m_form->InitForm();
}
