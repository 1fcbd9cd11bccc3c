/*
 * Wraps one xcb connection together with the screen that the display name selects. A failed
 * connection, or a screen number beyond the setup's screens, leaves both pointers null. atom()
 * looks names up without creating them.
 */
#include "platform/xcb_connection.h"

#include <cstdlib>
#include <cstring>

namespace zembra {

XcbConnection::XcbConnection(const QByteArray& display)
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // ":0.1" yields screenNumber 1, so the iterator advances once.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    screen_ = it.data;
}

XcbConnection::~XcbConnection()
{
    if (connection_)
        xcb_disconnect(connection_);
}

xcb_atom_t XcbConnection::atom(const char* name) const
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace zembra
