#pragma once

#include "capture/device_info.h"
#include "platform/x11_window_info.h"

#include <optional>
#include <vector>

// Which windows are those of device emulators and mirroring receivers, and how they are listed.
namespace zembra::DeviceWindows {

inline const QString kIdPrefix = QStringLiteral("window:");

// A window of a device emulator or mirroring receiver with a title worth showing: its owner
// (WM_CLASS instance or class) is "Simulator", "emulator", "scrcpy", "uxplay" or any
// "qemu-system-*", or its title begins with "UxPlay"; the title is not empty and does not
// contain "Remote" (case-sensitive).
bool isDeviceWindow(const X11WindowInfo& window);

// The name a device window is listed under: its title and the program that shows it, "Pixel 7 —
// scrcpy" (the title alone when the window names no program, or the title is the program's name).
QString name(const X11WindowInfo& window);

// The records of the device windows among `windows`, in their order. Windows that would carry
// the same name are told apart by their size, "Pixel 7 — scrcpy (451×901)", and windows of the
// same size too by a number after it, "(451×901, 2)".
std::vector<DeviceInfo> devicesFrom(const std::vector<X11WindowInfo>& windows);

// What tells a window again after it was closed and opened anew: WM_CLASS and title.
QString keyOf(const X11WindowInfo& window);

// The window id of a "window:<decimal>" device id; absent for anything else.
std::optional<quint32> windowId(const QString& deviceId);

}  // namespace zembra::DeviceWindows
