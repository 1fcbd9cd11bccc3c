#pragma once

#include <QString>

namespace zembra {

// One capture source the user can pick: a camera or a device window.
struct DeviceInfo {
    QString id;    // camera: its device id; window: "window:" and the window id in decimal
    QString name;  // camera: its description; window: its title and program
    bool isWindow = false;

    bool operator==(const DeviceInfo&) const = default;
};

}  // namespace zembra
