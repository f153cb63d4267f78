#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QWindow>

#include <memory>
#include <optional>

// What only the X11 session can tell about the main window: the frame the window manager puts
// around it, the pointer, and the frame's moves. Every call answers nothing when the
// application does not run on X11. Coordinates and sizes are native pixels.

// Asks the window manager for the frame it will put around `window` before it is mapped
// (_NET_REQUEST_FRAME_EXTENTS); false when the window manager does not offer that.
bool RequestFrameExtentsX11(WId window);
// The frame around `window` (_NET_FRAME_EXTENTS), once the window manager has published it.
std::optional<QMargins> FrameExtentsX11(WId window);

struct TPointerState
{
    QPoint Position;   // on the screen
    bool Held = false; // the left, middle or right button is down
};
std::optional<TPointerState> PointerX11();

// Follows the window manager's frame around a window. While the user drags the frame the
// window manager moves only the frame and tells the window itself at the end, if at all; the
// frame's own notifications show the drag as it happens.
class TX11FrameWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // Nothing when the application does not run on X11.
    static std::unique_ptr<TX11FrameWatch> Create();
    ~TX11FrameWatch() override;

    // The window whose frame to follow; found again whenever the window is reparented.
    void Watch(WId window);
    // Whether extentsChanged follows every change of the extents of the watched window's frame.
    bool TracksExtents(WId window) const { return m_extentsAtom != 0 && m_window == quint32(window); }
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // The frame's new rectangle on the screen.
    void frameChanged(const QRect &frame);
    // The window manager has published (or changed) the extents of the frame.
    void extentsChanged();

private:
    TX11FrameWatch() = default;
    void FindFrame();

    quint32 m_window = 0;
    quint32 m_frame = 0;         // the top-level ancestor of the window; 0 while it has none
    quint32 m_extentsAtom = 0;   // _NET_FRAME_EXTENTS
};
