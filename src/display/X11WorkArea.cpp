#include "display/X11WorkArea.h"

#include "core/Logging.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <dlfcn.h>
#include <xcb/xcb.h>

namespace {

// libxcb is loaded at run time: Qt's X11 plugin has it loaded already, and the program keeps
// working on other platforms without it.
struct TXcb
{
    decltype(&xcb_intern_atom) intern_atom = nullptr;
    decltype(&xcb_intern_atom_reply) intern_atom_reply = nullptr;
    decltype(&xcb_get_property) get_property = nullptr;
    decltype(&xcb_get_property_reply) get_property_reply = nullptr;
    decltype(&xcb_get_property_value) get_property_value = nullptr;
    decltype(&xcb_get_property_value_length) get_property_value_length = nullptr;
    decltype(&xcb_get_setup) get_setup = nullptr;
    decltype(&xcb_setup_roots_iterator) setup_roots_iterator = nullptr;
    bool ok = false;
};

const TXcb &Xcb()
{
    static const TXcb xcb = [] {
        TXcb x;
        void *lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!lib)
            lib = dlopen("libxcb.so.1", RTLD_LAZY);
        if (!lib)
            return x;
        auto sym = [lib](auto &fn, const char *name) { fn = reinterpret_cast<std::decay_t<decltype(fn)>>(dlsym(lib, name)); };
        sym(x.intern_atom, "xcb_intern_atom");
        sym(x.intern_atom_reply, "xcb_intern_atom_reply");
        sym(x.get_property, "xcb_get_property");
        sym(x.get_property_reply, "xcb_get_property_reply");
        sym(x.get_property_value, "xcb_get_property_value");
        sym(x.get_property_value_length, "xcb_get_property_value_length");
        sym(x.get_setup, "xcb_get_setup");
        sym(x.setup_roots_iterator, "xcb_setup_roots_iterator");
        x.ok = x.intern_atom && x.intern_atom_reply && x.get_property && x.get_property_reply &&
               x.get_property_value && x.get_property_value_length && x.get_setup && x.setup_roots_iterator;
        return x;
    }();
    return xcb;
}

} // namespace

std::optional<QRect> PrimaryWorkAreaX11()
{
    try {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return std::nullopt;
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection())
            return std::nullopt;
        const TXcb &xcb = Xcb();
        if (!xcb.ok)
            return std::nullopt;
        xcb_connection_t *c = x11->connection();
        const char name[] = "_NET_WORKAREA";
        xcb_intern_atom_reply_t *atom = xcb.intern_atom_reply(c, xcb.intern_atom(c, 1, sizeof name - 1, name), nullptr);
        if (!atom)
            return std::nullopt;
        const xcb_atom_t workArea = atom->atom;
        free(atom);
        if (workArea == XCB_ATOM_NONE)
            return std::nullopt;
        const xcb_window_t root = xcb.setup_roots_iterator(xcb.get_setup(c)).data->root;
        xcb_get_property_reply_t *reply =
            xcb.get_property_reply(c, xcb.get_property(c, 0, root, workArea, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (!reply)
            return std::nullopt;
        std::optional<QRect> result;
        if (reply->format == 32 && xcb.get_property_value_length(reply) >= 16) {
            const auto *v = static_cast<const quint32 *>(xcb.get_property_value(reply));
            const QRect r{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
            if (r.width() > 0 && r.height() > 0)
                result = r;
        }
        free(reply);
        return result;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("PrimaryWorkAreaX11"), QString(), e, logError);
        return std::nullopt;
    }
}
