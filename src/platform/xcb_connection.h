#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

namespace zembra {

// One connection to an X server, closed with the object. Private to the X11 layers.
class XcbConnection {
public:
    // Connects to `display`, or $DISPLAY when empty; isOpen() says whether it worked.
    explicit XcbConnection(const QByteArray& display = {});
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    bool isOpen() const { return connection_ != nullptr; }
    xcb_connection_t* get() const { return connection_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_ ? screen_->root : xcb_window_t(XCB_WINDOW_NONE); }
    // The atom of an existing name; XCB_ATOM_NONE when the server has none.
    xcb_atom_t atom(const char* name) const;

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

}  // namespace zembra
