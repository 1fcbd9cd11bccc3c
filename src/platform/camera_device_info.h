#pragma once

#include <QString>

namespace zembra {

// One video input of the system (a V4L2 device: a capture card, a webcam, a loopback device).
struct CameraDeviceInfo {
    QString id;  // stable while the device is attached
    QString name;

    bool operator==(const CameraDeviceInfo&) const = default;
};

}  // namespace zembra
