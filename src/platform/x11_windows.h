#pragma once

#include "platform/x11_window_info.h"

#include <QByteArray>
#include <vector>

// The windows of an X server, as the device list needs them.
namespace zembra::X11Windows {

// The viewable client windows of `display` ($DISPLAY when empty): those of the window manager's
// _NET_CLIENT_LIST, or the root window's children when no window manager keeps one. Empty when
// no X server answers (a Wayland session without XWayland, a headless machine).
std::vector<X11WindowInfo> list(const QByteArray& display = {});

}  // namespace zembra::X11Windows
