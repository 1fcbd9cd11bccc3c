#include "capture/device_windows.h"

namespace zembra::DeviceWindows {
namespace {

bool isDeviceOwner(const QString& owner)
{
    static const QString owners[] = {QStringLiteral("Simulator"), QStringLiteral("emulator"), QStringLiteral("scrcpy"),
                                     QStringLiteral("uxplay")};
    return std::find(std::begin(owners), std::end(owners), owner) != std::end(owners) ||
           owner.startsWith(QLatin1String("qemu-system-"));
}

}  // namespace

bool isDeviceWindow(const X11WindowInfo& window)
{
    if (window.title.isEmpty() || window.title.contains(QLatin1String("Remote")))
        return false;
    // A mirroring receiver's video window may carry nothing but its title.
    return isDeviceOwner(window.instance) || isDeviceOwner(window.className) ||
           window.title.startsWith(QLatin1String("UxPlay"));
}

std::vector<DeviceInfo> devicesFrom(const std::vector<X11WindowInfo>& windows)
{
    std::vector<DeviceInfo> devices;
    for (const X11WindowInfo& window : windows) {
        if (isDeviceWindow(window))
            devices.push_back(DeviceInfo{kIdPrefix + QString::number(window.id),
                                         QStringLiteral("Simulator \u2014 ") + window.title, true, keyOf(window)});
    }
    return devices;
}

QString keyOf(const X11WindowInfo& window)
{
    return window.instance + QLatin1Char('\n') + window.className + QLatin1Char('\n') + window.title;
}

std::optional<quint32> windowId(const QString& deviceId)
{
    if (!deviceId.startsWith(kIdPrefix))
        return std::nullopt;
    bool ok = false;
    const quint32 id = deviceId.mid(kIdPrefix.size()).toUInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return id;
}

}  // namespace zembra::DeviceWindows
