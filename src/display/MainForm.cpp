#include "display/MainForm.h"

#include "config/Options.h"
#include "core/Logging.h"
#include "core/PageModel.h"
#include "core/MainThread.h"
#include "core/Scale.h"
#include "core/SharedState.h"
#include "core/Ticks.h"
#include "display/BgrColor.h"
#include "display/ColorButton.h"
#include "display/ItemControls.h"
#include "display/X11Window.h"
#include "display/X11WorkArea.h"
#include "engine/UserVariables.h"
#include "platform/CurrentMonitor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QtMath>
#include <QWindow>

#include <cmath>
#include <cstring>

namespace {

void LogUI(const QString &method, const QString &info = QString())
{
    WriteLog(method, info, logUI);
}

QString FrameText(const QMargins &m)
{
    return QStringLiteral("%1 %2 %3 %4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom());
}

QList<TScreenDesc> ScreenList()
{
    QList<TScreenDesc> list;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (QScreen *s : QGuiApplication::screens())
        list.append(TScreenDesc{s->geometry(), s->availableGeometry(), s == primary});
    return list;
}

} // namespace

TOrvaneMainForm::TOrvaneMainForm(bool showWindow) : QWidget(nullptr, Qt::Tool), m_showWindow(showWindow)
{
    LogUI(QStringLiteral("TOrvaneMainForm.Create"));
    setWindowTitle(QStringLiteral("Orvane"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    // Created off every screen and moved into place by the first InitForm.
    resize(800, 600);
    move(-10000, 0);

    m_toolPanel = new QWidget(this);
    m_toolPanel->setAutoFillBackground(true);
    m_toolPanel->setGeometry(0, 0, width(), 0);
    m_toolPanel->hide();

    m_timer.setInterval(RefreshPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &TOrvaneMainForm::Tick);
    m_timer.start();
    m_moveQuiet.setSingleShot(true);
    m_moveQuiet.setInterval(MoveQuietMs);
    connect(&m_moveQuiet, &QTimer::timeout, this, &TOrvaneMainForm::ExitMove);
    m_frameWait.setSingleShot(true);
    m_frameWait.setInterval(FrameWaitMs);
    connect(&m_frameWait, &QTimer::timeout, this, &TOrvaneMainForm::FrameWaitOver);

    m_controls = std::make_unique<TItemControls>(this);
    m_controls->SelectPage = [this](int index) { SelectPage(index); };
    m_controls->StepPage = [this](int direction) { StepPage(direction); };
    m_controls->Restart = [this] {
        AutoHomeLastEvent = TickCount64();
        emit restartRequested();
    };

    WatchScreens();
    LogUI(QStringLiteral("TOrvaneMainForm.FormCreate"));
}

TOrvaneMainForm::~TOrvaneMainForm()
{
    LogUI(QStringLiteral("TOrvaneMainForm.FormDestroy"));
    m_timer.stop();
    m_controls.reset();
}

int TOrvaneMainForm::ToolbarHeight() const
{
    return m_toolPanel && m_toolPanel->isVisibleTo(this) ? m_toolPanel->height() : 0;
}

int TOrvaneMainForm::ContentHeight() const
{
    const int tb = ToolbarHeight();
    const int h = tb > 0 ? height() - tb : height();
    WriteLog(QStringLiteral("GetClientHeight"), QString::number(h), logUI);
    return h;
}

void TOrvaneMainForm::SetContentHeight(int value)
{
    LogUI(QStringLiteral("SetContentHeight"), QString::number(value));
    const int tb = ToolbarHeight();
    const int h = qMax(1, tb > 0 ? value + tb : value);
    m_ownGeometryUntil = TickCount64() + 1500;
    m_ownGeometry = QRect(pos(), QSize(width(), h));
    m_inOwnChange = true;
    resize(width(), h);
    m_inOwnChange = false;
}

int TOrvaneMainForm::ScreenDpi() const
{
    const QScreen *s = screen();
    return s ? int(std::lround(s->logicalDotsPerInch())) : 0;
}

void TOrvaneMainForm::SetTopMost(bool value)
{
    m_topMost = value;
    // Once on top the window stays there until the program ends.
    if (value && !(windowFlags() & Qt::WindowStaysOnTopHint)) {
        const bool visible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (visible)
            show();
    }
}

void TOrvaneMainForm::InitForm()
{
    LogUI(QStringLiteral("InitForm"));
    try {
        auto o = Options();
        int monitorNum = o->monitorNum;
        const std::optional<QRect> primary =
            (o->monitorMode == 0 && monitorNum == 0) ? PrimaryWorkAreaX11() : std::nullopt;
        WorkArea = ChooseWorkArea(o->monitorMode, monitorNum, ScreenList(), primary, WorkArea);
        if (monitorNum != o->monitorNum)
            UpdateOptions([monitorNum](TOptions &x) { x.monitorNum = monitorNum; });
        Layout.PrepareFonts(*Options(), CurrentDpi());
        const bool fixed = IsPositionFixed();
        if (ScreenDpi() > 0)
            InitFormWMode(fixed);
        else
            InitFormFullScreen(fixed);
        ScreenChanged();
        PublishWindowVariables();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("InitForm"), QString(), e, logError);
    }
}

void TOrvaneMainForm::InitFormWMode(bool positionFixed)
{
    LogUI(QStringLiteral("InitFormWMode"));
    auto o = Options();
    TWModeInput in;
    in.WorkArea = WorkArea;
    in.MonitorWidth = screen() ? screen()->geometry().width() : WorkArea.Width();
    in.Width = o->width;
    in.Left = o->left;
    in.Top = o->top;
    in.Right = o->right;
    in.Bottom = o->bottom;
    in.CenterH = o->centerH;
    in.CenterV = o->centerV;
    in.ContentHeight = Layout.CalculateTotalHeight(*o, WorkArea, positionFixed, ContentHeight());
    in.Dpi = CurrentDpi();
    in.AutoScale = o->autoScale;
    LayoutEdges = WindowModeLayout(in);
    ContentWidth = LayoutEdges.ContentWidth;
    // The centring requests are used up by this layout; the height follow-up keeps centring.
    m_centerV = in.CenterV || (in.Top == -1 && in.Bottom == -1);
    if (o->centerH || o->centerV)
        UpdateOptions([](TOptions &x) {
            x.centerH = false;
            x.centerV = false;
        });
    const int h = in.ContentHeight;
    if (!positionFixed && !UserHoldsGeometry()) {
        const QMargins frame = FrameMargins();
        const QPoint framePos = FramePosition(LayoutEdges, frame.left() + frame.right());
        const QPoint clientPos = framePos + QPoint(frame.left(), frame.top());
        if (geometry().topLeft() != clientPos || width() != ContentWidth || ContentHeight() != h) {
            ApplyGeometry(framePos, ContentWidth, h + ToolbarHeight());
            LogUI(QStringLiteral("InitFormWMode"), QStringLiteral("Top=%1, Left=%2").arg(framePos.y()).arg(framePos.x()));
        }
    }
    SetFormColor();
    LearnFrameBeforeShow();
    ShowWhenFramed();
}

void TOrvaneMainForm::InitFormFullScreen(bool positionFixed)
{
    auto o = Options();
    const TFullScreenResult r = FullScreenLayout(WorkArea, o->width, o->height, o->left, o->top);
    ContentWidth = r.ContentWidth;
    LayoutEdges = TWModeResult{r.ContentWidth, r.LayoutLeft, r.LayoutTop, -1, -1, false};
    m_centerV = false;
    if (!positionFixed && !UserHoldsGeometry())
        ApplyGeometry(QPoint(r.LayoutLeft, r.LayoutTop), r.ContentWidth, r.ContentHeight + ToolbarHeight());
    SetFormColor();
    LearnFrameBeforeShow();
    ShowWhenFramed();
}

void TOrvaneMainForm::ApplyGeometry(const QPoint &framePos, int clientWidth, int clientHeight)
{
    clientWidth = qBound(1, clientWidth, 16384);
    clientHeight = qBound(1, clientHeight, 16384);
    // Move and resize events of our own making are not the user's.
    m_ownGeometryUntil = TickCount64() + 1500;
    m_ownGeometry = QRect(framePos, QSize(clientWidth, clientHeight));
    // The frame goes where the layout says: the client lies inside it by the frame's extents.
    const QMargins frame = FrameMargins();
    m_placedFrame = framePos;
    m_placedMargins = frame;
    m_placedClient = QRect(framePos + QPoint(frame.left(), frame.top()), QSize(clientWidth, clientHeight));
    m_placed = true;
    // Events delivered inside this call come from it, whatever the size of the jump.
    m_inOwnChange = true;
    setGeometry(m_placedClient);
    m_inOwnChange = false;
}

QMargins TOrvaneMainForm::FrameMargins() const
{
    if (!m_showWindow)
        return QMargins();
    // The window manager's own word first: it is there before the window is first shown when
    // it was asked for (LearnFrameBeforeShow).
    if (const WId id = internalWinId()) {
        if (const std::optional<QMargins> m = KnownFrameExtents(id)) {
            const qreal dpr = qMax<qreal>(devicePixelRatioF(), 1.0);
            return QMargins(qRound(m->left() / dpr), qRound(m->top() / dpr), qRound(m->right() / dpr),
                            qRound(m->bottom() / dpr));
        }
    }
    if (!isVisible())
        return QMargins();
    const QRect f = frameGeometry();
    const QRect g = geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

void TOrvaneMainForm::LearnFrameBeforeShow()
{
    if (!m_showWindow || isVisible() || m_frameRequested)
        return;
    m_frameRequested = true;
    // The native window exists from here on, where the layout placed it but not yet mapped;
    // the window manager can tell the frame it will give it.
    const WId id = winId();
    m_frameWatch = TX11FrameWatch::Create();
    if (m_frameWatch) {
        connect(m_frameWatch.get(), &TX11FrameWatch::frameChanged, this, &TOrvaneMainForm::FrameChanged);
        // Handled once the native event that told it is done.
        connect(m_frameWatch.get(), &TX11FrameWatch::extentsChanged, this, &TOrvaneMainForm::FrameExtentsChanged,
                Qt::QueuedConnection);
        m_frameWatch->Watch(id);
    }
    // The window is shown once the answer is there (FrameExtentsChanged), or after a while
    // without it.
    if (!RequestFrameExtentsX11(id))
        return;
    if (FrameExtentsX11(id)) {
        KeepFramePlaced();
        return;
    }
    m_awaitingFrame = true;
    m_frameWait.start();
}

std::optional<QMargins> TOrvaneMainForm::KnownFrameExtents(WId id) const
{
    // While the watch reports every change (extentsChanged), the window manager is asked once
    // per change rather than at every tick.
    if (!m_frameWatch || !m_frameWatch->TracksExtents(id))
        return FrameExtentsX11(id);
    if (!m_extentsKnown || m_extentsWindow != id) {
        m_extents = FrameExtentsX11(id);
        m_extentsWindow = id;
        m_extentsKnown = true;
    }
    return m_extents;
}

void TOrvaneMainForm::FrameExtentsChanged()
{
    m_extentsKnown = false;
    LogUI(QStringLiteral("FrameExtents"), FrameText(FrameMargins()));
    KeepFramePlaced();
    if (m_awaitingFrame) {
        m_awaitingFrame = false;
        m_frameWait.stop();
        ShowWhenFramed();
    }
}

void TOrvaneMainForm::FrameWaitOver()
{
    // A window manager too busy to answer in time: the frame is caught up with once known.
    LogUI(QStringLiteral("FrameExtents"), QStringLiteral("no answer"));
    m_awaitingFrame = false;
    ShowWhenFramed();
}

void TOrvaneMainForm::ShowWhenFramed()
{
    if (!m_showWindow || isVisible() || m_awaitingFrame)
        return;
    // While the window was hidden the window manager may have moved it (answering the frame
    // request), and Qt then believes the window is where the window manager left it: the
    // placement is given again so that the window maps where the layout put it.
    if (m_placed && !IsPositionFixed() && !UserHoldsGeometry() && geometry().topLeft() != m_placedClient.topLeft()) {
        m_inOwnChange = true;
        setGeometry(QRect(m_placedClient.topLeft(), size()));
        m_inOwnChange = false;
    }
    show();
}

void TOrvaneMainForm::KeepFramePlaced()
{
    // A frame that was not known at the last placement (the window manager answered late, or
    // its theme changed): place the frame again where the layout put it.
    if (!m_placed || IsPositionFixed() || UserHoldsGeometry())
        return;
    const QMargins frame = FrameMargins();
    if (frame == m_placedMargins)
        return;
    QPoint framePos = m_placedFrame;
    if (LayoutEdges.RightAnchored)
        framePos.setX(FramePosition(LayoutEdges, frame.left() + frame.right()).x());
    LogUI(QStringLiteral("KeepFramePlaced"), FrameText(frame));
    ApplyGeometry(framePos, width(), height());
}

void TOrvaneMainForm::SetFormColor()
{
    const QColor c = BgrToColor(Options()->formColor);
    QPalette pal = m_toolPanel->palette();
    if (pal.color(QPalette::Window) != c) {
        pal.setColor(QPalette::Window, c);
        m_toolPanel->setPalette(pal);
    }
}

void TOrvaneMainForm::PublishWindowVariables()
{
    SetWindowVariables(width(), height(), CurrentDpi());
}

void TOrvaneMainForm::BeginUpdate()
{
    LogUI(QStringLiteral("TOrvaneMainForm.BeginUpdate"));
    try {
        const QSize want(qMax(width(), 1), qMax(height(), 1));
        if (Bitmap.size() != want)
            Bitmap = QImage(want, QImage::Format_RGB32);
        if (Bitmap.isNull())
            WriteLog(QStringLiteral("TOrvaneMainForm.BeginUpdate"), QStringLiteral("Bitmap not assigned."), logError);
        else
            Bitmap.fill(BgrToColor(Options()->formColor));
        if (m_toolPanel->isVisibleTo(this))
            m_toolPanel->update();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TOrvaneMainForm.BeginUpdate"), QString(), e, logError);
    }
    ReadyToPaint = false;
}

void TOrvaneMainForm::EndUpdate()
{
    LogUI(QStringLiteral("TOrvaneMainForm.EndUpdate"));
    ReadyToPaint = !Bitmap.isNull();
}

void TOrvaneMainForm::UpdateEntries(bool sizing)
{
    LogUI(QStringLiteral("UpdateEntries"));
    auto o = Options();
    if (!sizing) {
        const int h = Layout.CalculateTotalHeight(*o, WorkArea, IsPositionFixed(), ContentHeight());
        LogUI(QStringLiteral("UpdateEntries"), QStringLiteral("ClientHeight ") + QString::number(h));
        if (h != ContentHeight() && o->height == -1) {
            SetContentHeight(h);
            const std::optional<int> top = TopAfterHeightChange(WorkArea, m_centerV, LayoutEdges.LayoutTop,
                                                                LayoutEdges.LayoutBottom, height(), h);
            if (top && !IsPositionFixed() && !UserHoldsGeometry())
                ApplyGeometry(QPoint(m_placed ? m_placedFrame.x() : x(), *top), width(), height());
        }
    }
    BeginUpdate();
    try {
        if (!Bitmap.isNull()) {
            QPainter p(&Bitmap);
            TPaintContext ctx;
            ctx.ClientWidth = width();
            ctx.ClientHeight = height();
            ctx.ToolbarHeight = ToolbarHeight();
            ctx.Dpi = CurrentDpi();
            ctx.Options = o;
            ctx.Controls = m_controls.get();
            Layout.UpdateTextEntries(p, ctx);
        }
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("UpdateEntries"), QStringLiteral("Update UI"), e, logError);
    }
    EndUpdate();
}

void TOrvaneMainForm::SetFormOptions(int width, int height, bool toolbar, const QString &previousCaption,
                                     const QString &homeCaption, const QString &nextCaption)
{
    // A window the user has placed keeps the size the user gave it.
    if (!IsPositionFixed()) {
        m_ownGeometryUntil = TickCount64() + 1500;
        m_ownGeometry = QRect(pos(), QSize(qBound(1, width, 16384), qBound(1, height, 16384)));
        m_inOwnChange = true;
        resize(m_ownGeometry.size());
        m_inOwnChange = false;
        ContentWidth = this->width();
    }
    SetToolbar(toolbar);
    const std::array<QString, 3> captions{previousCaption, homeCaption, nextCaption};
    for (size_t i = 0; i < m_navButtons.size(); ++i) {
        if (m_navButtons[i])
            m_navButtons[i]->SetCaption(captions[i]);
    }
    PlaceNavButtons();
}

void TOrvaneMainForm::SetToolbar(bool visible)
{
    if (!visible) {
        m_toolPanel->setFixedHeight(0);
        m_toolPanel->hide();
        return;
    }
    m_toolPanel->setGeometry(0, 0, width(), ToolbarShownHeight);
    m_toolPanel->setFixedHeight(ToolbarShownHeight);
    const auto texts = TextStrings();
    const std::array<QString, 3> captions{texts->navPrevious, texts->navHome, texts->navNext};
    for (int i = 0; i < 3; ++i) {
        TColorButton *&b = m_navButtons[size_t(i)];
        if (!b) {
            b = new TColorButton(m_toolPanel);
            b->setCursor(Qt::PointingHandCursor);
            b->installEventFilter(this);
            connect(b, &TColorButton::clicked, this, [this, i] { NavButtonClick(i); });
        }
        b->SetCaption(captions[size_t(i)]);
        b->show();
    }
    PlaceNavButtons();
    m_toolPanel->show();
}

void TOrvaneMainForm::PlaceNavButtons()
{
    // Each button is at least as wide as the standard one and wide enough for its caption on
    // one line: a caption measured at the button's own width would wrap and be cut off.
    int left = 4;
    for (TColorButton *b : m_navButtons) {
        if (!b)
            continue;
        const int margins = 2 * (b->BevelSize() + qMax(b->Spacing(), 0)) + 8;
        b->setGeometry(left, 2, qMax(75, b->SingleLineExtent(b->Caption()).width() + margins), 25);
        left += b->width() + 2;
    }
}

void TOrvaneMainForm::NavButtonClick(int tag)
{
    LogUI(QStringLiteral("NavButtonClick"), QString::number(tag));
    StepPage(tag);
}

void TOrvaneMainForm::SelectPage(int index)
{
    LogUI(QStringLiteral("SelectPage"), QString::number(index));
    AutoHomeLastEvent = TickCount64();
    emit pageSelected(index);
}

void TOrvaneMainForm::StepPage(int direction)
{
    const int index = SteppedPageIndex(ShownPageIndex(), direction, PageCount());
    if (index >= 0)
        SelectPage(index);
}

void TOrvaneMainForm::SignalDisplayChange()
{
    m_signalDisplayChange = qMax<quint64>(TickCount64(), 1);
}

void TOrvaneMainForm::TryUpdateUI()
{
    const quint64 now = TickCount64();
    WriteLog(QStringLiteral("TryUpdateUI"), QString::number(qint64(now - m_signalDisplayChange)), logDebug);
    if (m_signalDisplayChange != 0 && now - m_signalDisplayChange > DisplayChangeSettleMs && !IsBeingDragged) {
        m_signalDisplayChange = 0;
        emit displayChanged();
    }
}

void TOrvaneMainForm::Tick()
{
    if (ApplicationTerminating())
        return;
    LogUI(QStringLiteral("WMTimer"), QStringLiteral("1001"));
    try {
        if (height() > 0) {
            emit dataRefreshRequested();
            UpdateChangedArea();
            KeepFramePlaced();
        } else {
            emit displayRefreshRequested();
        }
        if (AutoHome > 0 && double(TickCount64() - AutoHomeLastEvent) / 1000.0 >= double(AutoHome))
            SelectPage(0);
        TryUpdateUI();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("WMTimer"), QString(), e, logError);
    }
    emit ticked();
}

QImage TOrvaneMainForm::RenderPicture()
{
    QImage out = Bitmap.isNull() ? QImage(size(), QImage::Format_RGB32) : Bitmap.copy();
    QPainter p(&out);
    if (m_toolPanel->isVisibleTo(this) && m_toolPanel->height() > 0)
        m_toolPanel->render(&p, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // The item controls over the canvas, as the window shows them.
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w == m_toolPanel || !w->isVisibleTo(this))
            continue;
        w->render(&p, w->pos(), QRegion(), QWidget::RenderFlags());
    }
    return out;
}

QRect TOrvaneMainForm::UpdateChangedArea()
{
    if (Bitmap.isNull())
        return QRect();
    if (m_shownFrame.size() != Bitmap.size() || m_shownFrame.format() != Bitmap.format()) {
        m_shownFrame = Bitmap.copy();
        update();
        return Bitmap.rect();
    }
    // Compare the canvas with the frame last asked for, line by line: most ticks change a few
    // values, and only their area needs painting and sending to the display.
    const int width = Bitmap.width();
    const size_t lineBytes = size_t(width) * sizeof(quint32);
    int top = -1;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < Bitmap.height(); ++y) {
        const auto *now = reinterpret_cast<const quint32 *>(Bitmap.constScanLine(y));
        auto *shown = reinterpret_cast<quint32 *>(m_shownFrame.scanLine(y));
        if (std::memcmp(now, shown, lineBytes) == 0)
            continue;
        int first = 0;
        while (now[first] == shown[first])
            ++first;
        int last = width - 1;
        while (now[last] == shown[last])
            --last;
        left = qMin(left, first);
        right = qMax(right, last);
        if (top < 0)
            top = y;
        bottom = y;
        std::memcpy(shown, now, lineBytes);
    }
    if (top < 0)
        return QRect();
    const QRect changed(left, top, right - left + 1, bottom - top + 1);
    update(changed);
    return changed;
}

void TOrvaneMainForm::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect r = event->rect();
    if (Bitmap.isNull()) {
        p.fillRect(r, BgrToColor(Options()->formColor));
        return;
    }
    p.drawImage(r.topLeft(), Bitmap, r);
    // A window grown since the last frame shows the form colour until the next one.
    if (Bitmap.width() < r.right() + 1 || Bitmap.height() < r.bottom() + 1) {
        const QRegion rest = QRegion(r) - QRegion(Bitmap.rect());
        for (const QRect &x : rest)
            p.fillRect(x, BgrToColor(Options()->formColor));
    }
    ReadyToPaint = false;
}

void TOrvaneMainForm::mousePressEvent(QMouseEvent *event)
{
    LogUI(QStringLiteral("FormMouseDown"));
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        if (Options()->allowDrag && windowHandle()) {
            BeginDrag();
            if (!windowHandle()->startSystemMove()) {
                // No window manager to move us: follow the pointer ourselves.
                m_manualDragOffset = event->globalPosition().toPoint() - pos();
                m_manualDrag = true;
                grabMouse();
            }
        }
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (ContextMenu)
            emit contextMenuRequested(event->globalPosition().toPoint());
        return;
    }
    QWidget::mousePressEvent(event);
}

void TOrvaneMainForm::mouseMoveEvent(QMouseEvent *event)
{
    if (m_manualDrag) {
        move(event->globalPosition().toPoint() - m_manualDragOffset);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TOrvaneMainForm::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_manualDrag) {
        m_manualDrag = false;
        releaseMouse();
        m_moveQuiet.start();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool TOrvaneMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // Mouse-down on a navigation button: shift-drag and the context menu as on the display.
    if (event->type() == QEvent::MouseButtonPress && qobject_cast<TColorButton *>(watched)) {
        auto *b = static_cast<TColorButton *>(watched);
        auto *me = static_cast<QMouseEvent *>(event);
        LogUI(QStringLiteral("NavButtonMouseDown"));
        if (me->button() == Qt::RightButton) {
            if (ContextMenu)
                emit contextMenuRequested(b->mapToGlobal(QPoint(0, b->height())));
            return true;
        }
        if (me->button() == Qt::LeftButton && (me->modifiers() & Qt::ShiftModifier)) {
            if (Options()->allowDrag && windowHandle()) {
                BeginDrag();
                windowHandle()->startSystemMove();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TOrvaneMainForm::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool altF4 = event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier);
    if (enter || altF4) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TOrvaneMainForm::event(QEvent *event)
{
    // A native window made anew (a change of window flags) has a frame of its own.
    if (event->type() == QEvent::WinIdChange && m_frameWatch && internalWinId())
        m_frameWatch->Watch(internalWinId());
    return QWidget::event(event);
}

void TOrvaneMainForm::closeEvent(QCloseEvent *event)
{
    // Alt+F4 reaches us as a close request from the window manager with Alt held: the window
    // stays. Any other close request (the title bar) ends the program.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) {
        LogUI(QStringLiteral("FormClose"), QStringLiteral("Alt+F4 ignored"));
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

bool TOrvaneMainForm::OwnGeometryChange() const
{
    if (m_inOwnChange)
        return true;
    if (pos() == m_ownGeometry.topLeft() && size() == m_ownGeometry.size())
        return true;
    // Shortly after our own change a window manager may still shift the window by its
    // decorations; a change larger than that is the user's.
    constexpr int Slack = 64;
    const QPoint d = pos() - m_ownGeometry.topLeft();
    return TickCount64() < m_ownGeometryUntil && qAbs(d.x()) <= Slack && qAbs(d.y()) <= Slack &&
           qAbs(width() - m_ownGeometry.width()) <= Slack && qAbs(height() - m_ownGeometry.height()) <= Slack;
}

void TOrvaneMainForm::BeginDrag()
{
    IsBeingDragged = true;
    m_dragMoved = false;
    CheckDragMoved();
}

void TOrvaneMainForm::CheckDragMoved()
{
    // A shift-click that never moves the window (or a window manager that ignores the request)
    // sends no move event: the drag is then over, once the button is up, without having
    // changed anything.
    QTimer::singleShot(1500, this, [this] {
        if (!IsBeingDragged || m_dragMoved || m_manualDrag)
            return;
        if (ButtonHeld())
            CheckDragMoved();
        else
            IsBeingDragged = false;
    });
}

void TOrvaneMainForm::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (IsBeingDragged)
        m_dragMoved = true;
    if (isVisible() && IsUserGeometryChange())
        UserMovedOrSized(false);
    ScreenChanged();
}

void TOrvaneMainForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LogUI(QStringLiteral("WMSize"));
    if (m_toolPanel->isVisibleTo(this))
        m_toolPanel->setGeometry(0, 0, width(), ToolbarShownHeight);
    if (m_signalDisplayChange == 0)
        PublishWindowVariables();
    if (isVisible() && IsUserGeometryChange())
        UserMovedOrSized(true);
}

bool TOrvaneMainForm::IsUserGeometryChange() const
{
    if (m_inOwnChange)
        return false;
    if (m_userGeometry || IsBeingDragged || m_manualDrag)
        return true;
    // On X11 the frame tells the user's drags as they happen (FrameChanged). What reaches the
    // window itself besides is the window manager placing and decorating it, or answering our
    // own requests, often late: none of it is the user's.
    if (m_frameWatch)
        return false;
    // Elsewhere, by elimination: what we did not cause is the user's.
    return !OwnGeometryChange();
}

void TOrvaneMainForm::FrameChanged(const QRect &frame)
{
    const bool resized = frame.size() != m_lastFrame.size();
    m_lastFrame = frame;
    if (!isVisible())
        return;
    if (IsBeingDragged)
        m_dragMoved = true;
    bool user = m_userGeometry || IsBeingDragged;
    if (!user) {
        // A drag of the frame: a button held with the pointer on the frame's decorations, off
        // the window's own area (a click inside the window moves nothing).
        const std::optional<TPointerState> p = PointerX11();
        const QMargins extents = FrameExtentsX11(winId()).value_or(QMargins());
        user = p && p->Held && frame.contains(p->Position) && !frame.marginsRemoved(extents).contains(p->Position);
    }
    if (user)
        UserMovedOrSized(resized);
}

bool TOrvaneMainForm::ButtonHeld()
{
    const std::optional<TPointerState> p = PointerX11();
    return p && p->Held;
}

void TOrvaneMainForm::UserMovedOrSized(bool resized)
{
    m_userGeometry = true;
    if (resized) {
        LogUI(QStringLiteral("WMSizing"));
        emit userResizing();
    }
    m_moveQuiet.start();
}

void TOrvaneMainForm::ExitMove()
{
    // The move or size loop lasts as long as the button is held, however still the pointer.
    if ((m_userGeometry || IsBeingDragged) && ButtonHeld()) {
        m_moveQuiet.start();
        return;
    }
    LogUI(QStringLiteral("WMExitSizeMove"));
    IsBeingDragged = false;
    m_userGeometry = false;
    emit moveFinished();
}

void TOrvaneMainForm::WatchScreens()
{
    auto watch = [this](QScreen *s) {
        connect(s, &QScreen::geometryChanged, this, [this] {
            LogUI(QStringLiteral("WMDisplayChange"));
            SignalDisplayChange();
        });
        connect(s, &QScreen::availableGeometryChanged, this, [this] {
            LogUI(QStringLiteral("WMSettingChange"));
            SignalDisplayChange();
        });
        connect(s, &QScreen::logicalDotsPerInchChanged, this, [this](qreal dpi) {
            LogUI(QStringLiteral("WMDpiChanged"), QStringLiteral("%1 %1").arg(std::lround(dpi)));
            if (Options()->autoScale) {
                SetCurrentDpi(int(std::lround(dpi)));
                SignalDisplayChange();
            }
        });
    };
    for (QScreen *s : QGuiApplication::screens())
        watch(s);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen *s) {
        watch(s);
        LogUI(QStringLiteral("WMDeviceChange"));
        SignalDisplayChange();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen *) {
        LogUI(QStringLiteral("WMDeviceChange"));
        SignalDisplayChange();
    });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen *) {
        LogUI(QStringLiteral("WMDisplayChange"));
        SignalDisplayChange();
    });
}

void TOrvaneMainForm::ScreenChanged()
{
    QScreen *s = screen();
    if (!s || s == m_screen)
        return;
    m_screen = s;
    TMonitorInfo m;
    m.Index = int(QGuiApplication::screens().indexOf(s));
    m.Geometry = s->geometry();
    m.Primary = s == QGuiApplication::primaryScreen();
    m.Dpi = int(std::lround(s->logicalDotsPerInch()));
    SetCurrentMonitor(m);
}
