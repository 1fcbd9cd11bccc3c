/*
 * Picks device windows out of an X11 window list and turns them into DeviceInfo records.
 * isDeviceWindow filters by title and WM_CLASS owner, and name builds the label. devicesFrom
 * counts equal names, and equal name-and-size pairs, in a first pass, so that a second pass adds a
 * size and a running number only where they are needed. keyOf is the identity used to recognise a
 * reopened window, and windowId reverses the id format that devicesFrom writes.
 */
#include "capture/device_windows.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace zembra::DeviceWindows {
namespace {

bool isDeviceOwner(const QString& owner)
{
    static const QString owners[] = {QStringLiteral("Simulator"), QStringLiteral("emulator"), QStringLiteral("scrcpy"),
                                     QStringLiteral("uxplay")};
    // Exact, case-sensitive match against the fixed owners, or any "qemu-system-" prefix:
    // "qemu-system-aarch64" passes but "Scrcpy" does not.
    return std::find(std::begin(owners), std::end(owners), owner) != std::end(owners) ||
           owner.startsWith(QLatin1String("qemu-system-"));
}

}  // namespace

bool isDeviceWindow(const X11WindowInfo& window)
{
    // Checked first, so an empty title or one containing "Remote" rejects the window even when its
    // owner matches.
    if (window.title.isEmpty() || window.title.contains(QLatin1String("Remote")))
        return false;
    // A mirroring receiver's video window may carry nothing but its title.
    return isDeviceOwner(window.instance) || isDeviceOwner(window.className) ||
           window.title.startsWith(QLatin1String("UxPlay"));
}

QString name(const X11WindowInfo& window)
{
    // The instance name is the program's own (scrcpy, uxplay, qemu-system-x86_64).
    const QString program = window.instance.isEmpty() ? window.className : window.instance;
    // The comparison ignores case: a window titled "SCRCPY" with instance "scrcpy" is listed as
    // "SCRCPY", not "SCRCPY — scrcpy".
    if (program.isEmpty() || window.title.compare(program, Qt::CaseInsensitive) == 0)
        return window.title;
    return window.title + QStringLiteral(" \u2014 ") + program;
}

std::vector<DeviceInfo> devicesFrom(const std::vector<X11WindowInfo>& windows)
{
    std::vector<X11WindowInfo> kept;
    std::copy_if(windows.begin(), windows.end(), std::back_inserter(kept), isDeviceWindow);

    // Two phones mirrored by the same program may show the same title: a list of equal names
    // would leave the user guessing which entry is which window.
    std::vector<QString> names;
    std::vector<QString> sizes;
    QHash<QString, int> sameName;
    QHash<QString, int> sameSize;
    for (const X11WindowInfo& window : kept) {
        names.push_back(name(window));
        sizes.push_back(QStringLiteral("%1\u00d7%2").arg(window.size.width()).arg(window.size.height()));
        ++sameName[names.back()];
        // This pair key counts the windows that share both a name and a size; the counts decide
        // whether a number is needed.
        ++sameSize[names.back() + QLatin1Char('\n') + sizes.back()];
    }
    QHash<QString, int> numbered;
    std::vector<DeviceInfo> devices;
    for (size_t i = 0; i < kept.size(); ++i) {
        QString shown = names[i];
        if (sameName.value(names[i]) > 1) {
            const QString key = names[i] + QLatin1Char('\n') + sizes[i];
            shown += QStringLiteral(" (") + sizes[i];
            if (sameSize.value(key) > 1)
                shown += QStringLiteral(", %1").arg(++numbered[key]);
            shown += QLatin1Char(')');
        }
        // An X id of 42 gives the id "window:42"; keyOf's value goes with the record so that a
        // reopened window can be matched.
        devices.push_back(DeviceInfo{kIdPrefix + QString::number(kept[i].id), shown, true, keyOf(kept[i])});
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
    // Base 10 only: "window:42" gives 42, while "window:abc" or a bare "window:" fail the
    // conversion and give nullopt.
    const quint32 id = deviceId.mid(kIdPrefix.size()).toUInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return id;
}

}  // namespace zembra::DeviceWindows
