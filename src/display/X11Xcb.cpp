/*
 * Finds the libxcb functions once, at run time, and builds a TX11 handle on Qt's own X11
 * connection. Its helpers intern atoms through a process-wide cache and read 32-bit window
 * properties. Atom and Values call through the function table that Xcb fills, so they are used
 * only on a TX11 that X11Session returned.
 */
#include "display/X11Xcb.h"

#include <QGuiApplication>
#include <QHash>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <dlfcn.h>

namespace {

const TXcb &Xcb()
{
    // The table is filled once, on first use, by a static initialiser. ok is set only when every
    // symbol was found, so X11Session rejects a table that was only partly filled.
    static const TXcb xcb = [] {
        TXcb x;
        // RTLD_NOLOAD first picks up the copy that Qt's xcb plugin already mapped, and the plain
        // dlopen loads the library otherwise. The handle is not closed here, so the pointers stay
        // usable.
        void *lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!lib)
            lib = dlopen("libxcb.so.1", RTLD_LAZY);
        if (!lib)
            return x;
        // Casts each dlsym result to the exact pointer type of the field it fills; a symbol that
        // is not found leaves that field nullptr.
        auto sym = [lib](auto &fn, const char *name) { fn = reinterpret_cast<std::decay_t<decltype(fn)>>(dlsym(lib, name)); };
        sym(x.intern_atom, "xcb_intern_atom");
        sym(x.intern_atom_reply, "xcb_intern_atom_reply");
        sym(x.get_property, "xcb_get_property");
        sym(x.get_property_reply, "xcb_get_property_reply");
        sym(x.get_property_value, "xcb_get_property_value");
        sym(x.get_property_value_length, "xcb_get_property_value_length");
        sym(x.get_setup, "xcb_get_setup");
        sym(x.setup_roots_iterator, "xcb_setup_roots_iterator");
        sym(x.query_pointer, "xcb_query_pointer");
        sym(x.query_pointer_reply, "xcb_query_pointer_reply");
        sym(x.send_event, "xcb_send_event");
        sym(x.flush, "xcb_flush");
        sym(x.query_tree, "xcb_query_tree");
        sym(x.query_tree_reply, "xcb_query_tree_reply");
        sym(x.change_window_attributes, "xcb_change_window_attributes");
        x.ok = x.intern_atom && x.intern_atom_reply && x.get_property && x.get_property_reply &&
               x.get_property_value && x.get_property_value_length && x.get_setup && x.setup_roots_iterator &&
               x.query_pointer && x.query_pointer_reply && x.send_event && x.flush && x.query_tree &&
               x.query_tree_reply && x.change_window_attributes;
        return x;
    }();
    return xcb;
}

} // namespace

std::optional<TX11> X11Session()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return std::nullopt;
    const TXcb &xcb = Xcb();
    if (!xcb.ok)
        return std::nullopt;
    xcb_connection_t *c = x11->connection();
    // The root is taken from the first screen listed in the connection setup.
    return TX11{xcb, c, xcb.setup_roots_iterator(xcb.get_setup(c)).data->root};
}

xcb_atom_t TX11::Atom(const char *name) const
{
    // Atoms never change while the server runs; one that does not exist yet may appear later.
    static QHash<QByteArray, xcb_atom_t> known;
    const QByteArray key(name);
    if (const auto it = known.constFind(key); it != known.constEnd())
        return *it;
    // only_if_exists is 1, so this lookup never creates the atom. A name that gives XCB_ATOM_NONE
    // is not cached and is asked for again on the next call.
    xcb_intern_atom_reply_t *reply =
        xcb.intern_atom_reply(connection, xcb.intern_atom(connection, 1, uint16_t(key.size()), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    if (atom != XCB_ATOM_NONE)
        known.insert(key, atom);
    return atom;
}

std::vector<quint32> TX11::Values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, quint32 count) const
{
    std::vector<quint32> values;
    if (property == XCB_ATOM_NONE)
        return values;
    xcb_get_property_reply_t *reply =
        xcb.get_property_reply(connection, xcb.get_property(connection, 0, window, property, type, 0, count), nullptr);
    if (!reply)
        return values;
    // A missing property comes back with type NONE and does not match. For example, a 16-byte
    // reply of format 32 gives n = 4 values.
    if (reply->format == 32 && reply->type == type) {
        const int n = xcb.get_property_value_length(reply) / 4;
        const auto *v = static_cast<const quint32 *>(xcb.get_property_value(reply));
        values.assign(v, v + n);
    }
    free(reply);
    return values;
}
