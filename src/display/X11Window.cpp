/*
 * Talks to the X server over XCB to ask the window manager for frame extents, read them, read the
 * pointer and follow the window manager's frame of a window. Each call gets its connection from
 * X11Session, gives up with false, nullopt or null when there is none, and logs any std::exception
 * it catches. TX11FrameWatch is a native event filter. Watch records the window and finds its
 * frame, and the filter looks the frame up again on reparenting and emits the frame's geometry and
 * changes of the extents property.
 */
#include "display/X11Window.h"

#include "core/Logging.h"
#include "display/X11Xcb.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>

bool RequestFrameExtentsX11(WId window)
{
    try {
        const std::optional<TX11> x = X11Session();
        if (!x || window == 0)
            return false;
        const xcb_atom_t request = x->Atom("_NET_REQUEST_FRAME_EXTENTS");
        // The request is sent only when the window manager lists it among the root's
        // _NET_SUPPORTED atoms.
        const std::vector<quint32> supported = x->Values(x->root, x->Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
        if (request == XCB_ATOM_NONE || std::find(supported.begin(), supported.end(), request) == supported.end())
            return false;
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = xcb_window_t(window);
        ev.type = request;
        // Sent to the root with the substructure masks, as EWMH client messages to the window
        // manager are; true means sent, and the answer arrives later as a change of
        // _NET_FRAME_EXTENTS.
        x->xcb.send_event(x->connection, 0, x->root,
                          XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                          reinterpret_cast<const char *>(&ev));
        x->xcb.flush(x->connection);
        return true;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("RequestFrameExtentsX11"), QString(), e, logError);
        return false;
    }
}

std::optional<QMargins> FrameExtentsX11(WId window)
{
    try {
        const std::optional<TX11> x = X11Session();
        if (!x || window == 0)
            return std::nullopt;
        const std::vector<quint32> v =
            x->Values(xcb_window_t(window), x->Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
        if (v.size() < 4)
            return std::nullopt;
        // left, right, top, bottom; anything larger than a screen is not a frame.
        for (const quint32 n : v) {
            if (n > 4096)
                return std::nullopt;
        }
        // QMargins takes left, top, right, bottom, so the values are taken in the order 0, 2, 1,
        // 3.
        return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("FrameExtentsX11"), QString(), e, logError);
        return std::nullopt;
    }
}

std::optional<TPointerState> PointerX11()
{
    try {
        const std::optional<TX11> x = X11Session();
        if (!x)
            return std::nullopt;
        xcb_query_pointer_reply_t *reply =
            x->xcb.query_pointer_reply(x->connection, x->xcb.query_pointer(x->connection, x->root), nullptr);
        if (!reply)
            return std::nullopt;
        TPointerState p;
        p.Position = QPoint(reply->root_x, reply->root_y);
        // Held is set when any of buttons 1 to 3 is down.
        p.Held = reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3);
        // XCB replies are allocated with malloc and released with free.
        free(reply);
        return p;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("PointerX11"), QString(), e, logError);
        return std::nullopt;
    }
}

std::unique_ptr<TX11FrameWatch> TX11FrameWatch::Create()
{
    // The filter needs the application object to be installed on.
    if (!X11Session() || !QCoreApplication::instance())
        return nullptr;
    std::unique_ptr<TX11FrameWatch> w(new TX11FrameWatch);
    QCoreApplication::instance()->installNativeEventFilter(w.get());
    return w;
}

TX11FrameWatch::~TX11FrameWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void TX11FrameWatch::Watch(WId window)
{
    // Set before FindFrame, which reads it.
    m_window = quint32(window);
    if (const std::optional<TX11> x = X11Session())
        m_extentsAtom = x->Atom("_NET_FRAME_EXTENTS");
    FindFrame();
}

void TX11FrameWatch::FindFrame()
{
    // Cleared first so that any failed step leaves no frame followed.
    m_frame = 0;
    try {
        const std::optional<TX11> x = X11Session();
        if (!x || m_window == 0)
            return;
        // Up the tree to the child of the root: the window manager's outermost frame window.
        xcb_window_t w = m_window;
        // At most 16 levels up; the walk stops when the parent is the root or none.
        for (int depth = 0; depth < 16; ++depth) {
            xcb_query_tree_reply_t *tree = x->xcb.query_tree_reply(x->connection, x->xcb.query_tree(x->connection, w), nullptr);
            if (!tree)
                return;
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == x->root || parent == XCB_WINDOW_NONE)
                break;
            w = parent;
        }
        // Not reparented: there is no frame of the window manager's to follow.
        if (w == m_window)
            return;
        // Notifications of its moves and size changes come to us too; the window manager's
        // own selection on it is not touched (event masks are kept per client).
        const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        x->xcb.change_window_attributes(x->connection, w, XCB_CW_EVENT_MASK, &mask);
        x->xcb.flush(x->connection);
        m_frame = w;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TX11FrameWatch.FindFrame"), QString(), e, logError);
    }
}

bool TX11FrameWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message || m_window == 0)
        return false;
    const auto *ev = static_cast<const xcb_generic_event_t *>(message);
    // The high bit marks an event sent with SendEvent; masking it off lets those count too.
    switch (ev->response_type & 0x7f) {
    case XCB_REPARENT_NOTIFY: {
        const auto *r = static_cast<const xcb_reparent_notify_event_t *>(message);
        if (r->window == m_window)
            FindFrame();
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto *c = static_cast<const xcb_configure_notify_event_t *>(message);
        // event equal to window picks the frame's own StructureNotify copy, not one reported to
        // its parent; x and y are relative to the frame's parent, and the size counts the border
        // on both sides.
        if (m_frame != 0 && c->window == m_frame && c->event == m_frame)
            emit frameChanged(QRect(c->x, c->y, c->width + 2 * c->border_width, c->height + 2 * c->border_width));
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        // The window's own property changes reach us because Qt asks for them.
        const auto *p = static_cast<const xcb_property_notify_event_t *>(message);
        if (p->window == m_window && m_extentsAtom != 0 && p->atom == m_extentsAtom)
            emit extentsChanged();
        break;
    }
    default:
        break;
    }
    // Qt handles every event as usual.
    return false;
}
