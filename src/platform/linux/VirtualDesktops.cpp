/*
 * Reads the virtual desktop count, the desktop names and the current desktop that a window manager
 * publishes on the X root window, through libxcb loaded at run time. Xcb() resolves the needed
 * functions once. Connection opens the display, finds the root window of its screen, and fetches
 * atoms and root window properties. ReadVirtualDesktops asks for the three properties and fills
 * TVirtualDesktops: the count is required, while names and the current desktop are left out when
 * absent.
 */
#include "platform/VirtualDesktops.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace {

// libxcb, opened at the first read: the program runs without it where there is no X11.
struct XcbCalls
{
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    decltype(&xcb_connection_has_error) connection_has_error = nullptr;
    decltype(&xcb_get_setup) get_setup = nullptr;
    decltype(&xcb_setup_roots_iterator) setup_roots_iterator = nullptr;
    decltype(&xcb_screen_next) screen_next = nullptr;
    decltype(&xcb_intern_atom) intern_atom = nullptr;
    decltype(&xcb_intern_atom_reply) intern_atom_reply = nullptr;
    decltype(&xcb_get_property) get_property = nullptr;
    decltype(&xcb_get_property_reply) get_property_reply = nullptr;
    decltype(&xcb_get_property_value) get_property_value = nullptr;
    decltype(&xcb_get_property_value_length) get_property_value_length = nullptr;
    bool ok = false;
};

// The table is built on the first call and shared by every later call. The library handle stays
// open for the rest of the process.
const XcbCalls &Xcb()
{
    static const XcbCalls calls = [] {
        XcbCalls x;
        // RTLD_NOLOAD first reuses a copy already loaded into the process, and only if there is
        // none is the library loaded.
        void *lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!lib)
            lib = dlopen("libxcb.so.1", RTLD_LAZY);
        if (!lib)
            return x;
        auto sym = [lib](auto &fn, const char *name) { fn = reinterpret_cast<std::decay_t<decltype(fn)>>(dlsym(lib, name)); };
        sym(x.connect, "xcb_connect");
        sym(x.disconnect, "xcb_disconnect");
        sym(x.connection_has_error, "xcb_connection_has_error");
        sym(x.get_setup, "xcb_get_setup");
        sym(x.setup_roots_iterator, "xcb_setup_roots_iterator");
        sym(x.screen_next, "xcb_screen_next");
        sym(x.intern_atom, "xcb_intern_atom");
        sym(x.intern_atom_reply, "xcb_intern_atom_reply");
        sym(x.get_property, "xcb_get_property");
        sym(x.get_property_reply, "xcb_get_property_reply");
        sym(x.get_property_value, "xcb_get_property_value");
        sym(x.get_property_value_length, "xcb_get_property_value_length");
        // ok is true only when all twelve functions resolved, and callers check it before making
        // any call.
        x.ok = x.connect && x.disconnect && x.connection_has_error && x.get_setup && x.setup_roots_iterator &&
               x.screen_next && x.intern_atom && x.intern_atom_reply && x.get_property && x.get_property_reply &&
               x.get_property_value && x.get_property_value_length;
        return x;
    }();
    return calls;
}

// Names longer than this in all are cut: a window manager never needs more.
constexpr quint32 kNamesLimitWords = 16384;

class Connection
{
public:
    Connection(const XcbCalls &xcb, const QString &display) : m_xcb(xcb)
    {
        const QByteArray name = display.toLocal8Bit();
        int screen = 0;
        // A null name makes libxcb use the DISPLAY variable. screen receives the screen number
        // that the display name selects.
        m_c = xcb.connect(name.isEmpty() ? nullptr : name.constData(), &screen);
        if (!m_c || xcb.connection_has_error(m_c))
            return;
        xcb_screen_iterator_t it = xcb.setup_roots_iterator(xcb.get_setup(m_c));
        // The roots iterator is stepped to that screen. A number past the last screen leaves
        // m_root as none, so ok() is false.
        for (int i = 0; i < screen && it.rem > 0; ++i)
            xcb.screen_next(&it);
        if (it.rem > 0)
            m_root = it.data->root;
    }
    ~Connection()
    {
        if (m_c)
            m_xcb.disconnect(m_c);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Usable only with a connection, a root window, and no connection error since.
    bool ok() const { return m_c && m_root != XCB_WINDOW_NONE && !m_xcb.connection_has_error(m_c); }

    // The atoms of `names`, asked for at once; XCB_ATOM_NONE for one the server does not know
    // (a property of that name cannot exist then).
    std::vector<xcb_atom_t> Atoms(std::initializer_list<const char *> names) const
    {
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (const char *n : names)
            cookies.push_back(m_xcb.intern_atom(m_c, 1, uint16_t(strlen(n)), n));
        std::vector<xcb_atom_t> atoms;
        for (const xcb_intern_atom_cookie_t &cookie : cookies) {
            xcb_intern_atom_reply_t *r = m_xcb.intern_atom_reply(m_c, cookie, nullptr);
            atoms.push_back(r ? r->atom : xcb_atom_t(XCB_ATOM_NONE));
            // Replies belong to the caller and are released with free().
            free(r);
        }
        return atoms;
    }

    // The value of a root window property of format `format` and of one of `types`; nothing
    // when it is missing or of another kind.
    std::optional<QByteArray> Property(xcb_atom_t property, std::initializer_list<xcb_atom_t> types, int format,
                                       quint32 words) const
    {
        if (property == XCB_ATOM_NONE)
            return std::nullopt;
        // Any type is asked for, from offset 0, without deleting the property. Type and format are
        // checked on the reply instead, and the length is counted in 32-bit words.
        xcb_get_property_reply_t *r = m_xcb.get_property_reply(
            m_c, m_xcb.get_property(m_c, 0, m_root, property, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr);
        if (!r)
            return std::nullopt;
        std::optional<QByteArray> value;
        bool typeOk = false;
        // A NONE entry in types, for an atom the server did not know, never matches.
        for (xcb_atom_t t : types)
            typeOk = typeOk || (t != XCB_ATOM_NONE && r->type == t);
        if (typeOk && r->format == format) {
            // The length counts bytes, whatever the format.
            const int length = m_xcb.get_property_value_length(r);
            value = QByteArray(static_cast<const char *>(m_xcb.get_property_value(r)), length);
        }
        free(r);
        return value;
    }

private:
    const XcbCalls &m_xcb;
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// The first 32-bit item of a CARDINAL value, in the byte order libxcb delivers it. Fewer than 4
// bytes give nothing.
std::optional<quint32> Cardinal(const std::optional<QByteArray> &value)
{
    if (!value || value->size() < 4)
        return std::nullopt;
    quint32 v = 0;
    memcpy(&v, value->constData(), 4);
    return v;
}

} // namespace

// Names are NUL-terminated and follow one another. "one\0two\0" gives "one" and "two", since the
// final NUL leaves no empty name after it. "a\0\0b" gives "a", "" and "b", and an empty value
// gives no names.
QStringList SplitDesktopNames(const QByteArray &value)
{
    QStringList names;
    qsizetype start = 0;
    while (start < value.size()) {
        qsizetype end = value.indexOf('\0', start);
        if (end < 0)
            end = value.size();
        names << QString::fromUtf8(value.constData() + start, end - start);
        start = end + 1;
    }
    return names;
}

std::optional<TVirtualDesktops> ReadVirtualDesktops(const QString &display, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<TVirtualDesktops> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const XcbCalls &xcb = Xcb();
    if (!xcb.ok)
        return fail(QStringLiteral("libxcb cannot be loaded"));
    // DISPLAY is read here only for the messages. The connection is given the name as passed, so
    // an empty name lets libxcb choose the display.
    const QString shown = display.isEmpty() ? qEnvironmentVariable("DISPLAY") : display;
    if (shown.isEmpty())
        return fail(QStringLiteral("no X display"));
    const Connection x(xcb, display);
    if (!x.ok())
        return fail(QStringLiteral("X display %1 cannot be reached").arg(shown));

    // The atoms come back in the order asked, so atoms[3] is UTF8_STRING.
    const std::vector<xcb_atom_t> atoms =
        x.Atoms({"_NET_NUMBER_OF_DESKTOPS", "_NET_DESKTOP_NAMES", "_NET_CURRENT_DESKTOP", "UTF8_STRING"});
    const std::optional<quint32> count = Cardinal(x.Property(atoms[0], {XCB_ATOM_CARDINAL}, 32, 1));
    if (!count)
        return fail(QStringLiteral("no window manager publishes desktops on X display %1").arg(shown));
    TVirtualDesktops d;
    d.Count = *count;
    // Names are accepted as UTF8_STRING or STRING and decoded as UTF-8 in both cases, up to 16384
    // words, which is 64 KiB. Without this property Names stays empty.
    if (const std::optional<QByteArray> names = x.Property(atoms[1], {atoms[3], XCB_ATOM_STRING}, 8, kNamesLimitWords))
        d.Names = SplitDesktopNames(*names);
    d.Current = Cardinal(x.Property(atoms[2], {XCB_ATOM_CARDINAL}, 32, 1));
    return d;
}
