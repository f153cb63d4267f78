#pragma once

#include <QtGlobal>

#include <xcb/xcb.h>

#include <optional>
#include <vector>

// libxcb, loaded at run time: Qt's X11 plugin has it loaded already, and the program keeps
// working on other platforms without it. Only the calls the display needs.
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
    decltype(&xcb_query_pointer) query_pointer = nullptr;
    decltype(&xcb_query_pointer_reply) query_pointer_reply = nullptr;
    decltype(&xcb_send_event) send_event = nullptr;
    decltype(&xcb_flush) flush = nullptr;
    decltype(&xcb_query_tree) query_tree = nullptr;
    decltype(&xcb_query_tree_reply) query_tree_reply = nullptr;
    decltype(&xcb_change_window_attributes) change_window_attributes = nullptr;
    bool ok = false;
};

// The connection of the application's X11 session and its root window.
struct TX11
{
    const TXcb &xcb;
    xcb_connection_t *connection;
    xcb_window_t root;

    // The atom of `name`; XCB_ATOM_NONE when it does not exist (and is not created). Main
    // thread only.
    xcb_atom_t Atom(const char *name) const;
    // Up to `count` 32-bit values of a property of `window` of the given type; empty when the
    // property is missing or of another type.
    std::vector<quint32> Values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, quint32 count) const;
};

// Nothing when the application does not run on X11 or libxcb cannot be used.
std::optional<TX11> X11Session();
