/*
 * Reads the first four cardinals of the root window's _NET_WORKAREA property and returns them as a
 * rectangle; no X11 session, a short reply, a zero size or an exception gives nothing.
 */
#include "display/X11WorkArea.h"

#include "core/Logging.h"
#include "display/X11Xcb.h"

std::optional<QRect> PrimaryWorkAreaX11()
{
    try {
        const std::optional<TX11> x = X11Session();
        if (!x)
            return std::nullopt;
        // A count of 4 asks for x, y, width and height of desktop 0 only.
        const std::vector<quint32> v = x->Values(x->root, x->Atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 4);
        if (v.size() < 4)
            return std::nullopt;
        const QRect r{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
        if (r.width() > 0 && r.height() > 0)
            return r;
        return std::nullopt;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("PrimaryWorkAreaX11"), QString(), e, logError);
        return std::nullopt;
    }
}
