#pragma once

#include <QSize>
#include <QString>

namespace zembra {

// One on-screen top-level window of the X server.
struct X11WindowInfo {
    quint32 id = 0;
    QString instance;   // first string of WM_CLASS
    QString className;  // second string of WM_CLASS
    QString title;      // _NET_WM_NAME, else WM_NAME
    QSize size;

    bool operator==(const X11WindowInfo&) const = default;
};

}  // namespace zembra
