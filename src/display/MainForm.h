#pragma once

#include "display/TextLayout.h"
#include "display/WindowGeometry.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class TColorButton;
class TItemControls;
class TX11FrameWatch;
class QScreen;

// The program's main window: a sizeable tool window that shows the off-screen canvas the
// layout paints, with an optional toolbar of three navigation buttons. The 900 ms timer runs
// the data refresh (which repaints the canvas) and then asks for a repaint; the paint event
// only shows the finished canvas. Main thread only.
class TOrvaneMainForm : public QWidget
{
    Q_OBJECT
public:
    // `showWindow` false keeps the window off the screen (rendering to a picture).
    explicit TOrvaneMainForm(bool showWindow = true);
    ~TOrvaneMainForm() override;

    // The user has placed the window (a finished move or resize): the options no longer
    // place it. Set by the front end from the program cycle.
    bool PositionFixed = false;

    bool ContextMenu = true;
    quint32 AutoHome = 0;
    quint64 AutoHomeLastEvent = 0;
    bool TopMost() const { return m_topMost; }
    void SetTopMost(bool value);
    bool IsBeingDragged = false;
    bool ReadyToPaint = false;

    QImage Bitmap; // the canvas: client size, content below the toolbar
    // Asks for a repaint of the part of the canvas that changed since the last call (all of it
    // after a change of size) and returns it; nothing when no pixel changed.
    QRect UpdateChangedArea();
    TTextLayout Layout;
    // The buttons and navigation controls of the items.
    TItemControls &Controls() { return *m_controls; }
    TEdges WorkArea;
    int ContentWidth = -1;
    TWModeResult LayoutEdges;

    int ContentHeight() const;
    void SetContentHeight(int value);
    int ToolbarHeight() const;
    int CalcYPos(int y) const { return y + ToolbarHeight(); }
    int CalcYPosDown(int y) const { return y - ToolbarHeight(); }
    // Density of the window's screen (0 when unknown).
    int ScreenDpi() const;

    void InitForm();
    void BeginUpdate();
    void EndUpdate();
    // The layout pass: height follow-up, then the rows painted into the canvas.
    void UpdateEntries(bool sizing);
    void SetFormOptions(int width, int height, bool toolbar, const QString &previousCaption,
                        const QString &homeCaption, const QString &nextCaption);
    void SetToolbar(bool visible);
    TColorButton *NavButton(int index) const { return m_navButtons.at(size_t(index)); }
    QWidget *ToolPanel() const { return m_toolPanel; }
    // Shows page `index` (from 0) and restarts the automatic return home.
    void SelectPage(int index);
    // A step from the page shown: psPrevious, psHome or psNext (TPageStep), with wrap-around.
    void StepPage(int direction);
    // The window-size user variables.
    void PublishWindowVariables();
    // Records a display-related notification; settled 1.8 s after the last one.
    void SignalDisplayChange();
    // One timer tick (public for tests).
    void Tick();
    // The content as shown: canvas and toolbar.
    QImage RenderPicture();

    static constexpr int RefreshPeriodMs = 900;
    static constexpr int ToolbarShownHeight = 30;
    static constexpr quint64 DisplayChangeSettleMs = 1800;
    // A move or resize by the user is over when no further one came for this long.
    static constexpr int MoveQuietMs = 400;
    // How long the first show waits at most for the window manager to tell the frame it will
    // draw around the window.
    static constexpr int FrameWaitMs = 2000;

signals:
    // A timer tick with the window shown: collect, merge and lay out (the program cycle).
    void dataRefreshRequested();
    // A timer tick with the window collapsed to no height: redo the geometry.
    void displayRefreshRequested();
    // Display notifications have settled (DisplayChangeSettleMs after the last one).
    void displayChanged();
    // A page was chosen (zero-based): a navigation button, a key, or the automatic return home.
    void pageSelected(int page);
    // The user is resizing the window by hand.
    void userResizing();
    // A move or resize by the user is over.
    void moveFinished();
    // Right-click on the display or a navigation button, at this screen position.
    void contextMenuRequested(const QPoint &globalPos);
    // After every timer tick (rendering to a picture watches this).
    void ticked();
    // A button asked for the configuration to be loaded again.
    void restartRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void InitFormWMode(bool positionFixed);
    void InitFormFullScreen(bool positionFixed);
    void ApplyGeometry(const QPoint &framePos, int clientWidth, int clientHeight);
    // The window manager's frame around the window, as far as it is known (none before the
    // first show unless the window manager told it).
    QMargins FrameMargins() const;
    void LearnFrameBeforeShow();
    void FrameExtentsChanged();
    void FrameWaitOver();
    void ShowWhenFramed();
    void KeepFramePlaced();
    bool IsUserGeometryChange() const;
    // The window manager's frame moved or changed size (X11; native pixels).
    void FrameChanged(const QRect &frame);
    static bool ButtonHeld();
    void CheckDragMoved();
    // The user is moving or sizing the window: layouts leave its geometry alone.
    bool UserHoldsGeometry() const { return IsBeingDragged || m_userGeometry; }
    void SetFormColor();
    bool OwnGeometryChange() const;
    void UserMovedOrSized(bool resized);
    void BeginDrag();
    void ExitMove();
    void TryUpdateUI();
    void PlaceNavButtons();
    void NavButtonClick(int tag);
    void WatchScreens();
    void ScreenChanged();
    bool IsPositionFixed() const { return PositionFixed; }

    bool m_showWindow;
    bool m_topMost = false;
    QTimer m_timer;
    QTimer m_moveQuiet;
    QImage m_shownFrame; // the canvas as UpdateChangedArea last saw it
    QTimer m_frameWait;
    QWidget *m_toolPanel = nullptr;
    std::array<TColorButton *, 3> m_navButtons{};
    quint64 m_signalDisplayChange = 0;
    quint64 m_ownGeometryUntil = 0;
    bool m_inOwnChange = false; // inside our own resize()/move() calls
    bool m_dragMoved = false;   // a move event arrived since the drag began
    bool m_userGeometry = false; // a move or resize of the user's is going on
    bool m_frameRequested = false;
    bool m_awaitingFrame = false; // the first show waits for the window manager's frame
    bool m_placed = false;      // the layout has placed the window at least once
    QPoint m_placedFrame;       // where the last placement put the frame
    QMargins m_placedMargins;   // the frame known at that time
    QRect m_placedClient;       // and the window's own area inside it
    std::unique_ptr<TX11FrameWatch> m_frameWatch; // X11 only
    std::unique_ptr<TItemControls> m_controls;
    // The extents of the window manager's frame as last asked (KnownFrameExtents).
    std::optional<QMargins> KnownFrameExtents(WId id) const;
    mutable std::optional<QMargins> m_extents;
    mutable WId m_extentsWindow = 0;
    mutable bool m_extentsKnown = false;
    QRect m_lastFrame;
    QRect m_ownGeometry;
    QPointer<QScreen> m_screen;
    bool m_centerV = false; // the window is centred vertically: it stays so as its height changes
    bool m_manualDrag = false;
    QPoint m_manualDragOffset;
};
