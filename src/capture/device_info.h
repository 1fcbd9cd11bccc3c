#pragma once

#include <QString>

namespace zembra {

// One capture source the user can pick: a camera or a device window.
struct DeviceInfo {
    QString id;    // camera: its device id; window: "window:" and the window id in decimal
    QString name;  // camera: its description; window: its title and program
    bool isWindow = false;
    // window: its WM_CLASS and title, which it keeps when it is closed and opened again under
    // a new id (a mirroring receiver when the phone reconnects); empty for a camera
    QString windowKey;

    bool operator==(const DeviceInfo&) const = default;
};

}  // namespace zembra
