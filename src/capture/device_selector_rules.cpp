/*
 * Derives the device selector's text: selectedName returns the name of the first device whose id
 * equals the selection, and label builds on it with fallbacks.
 */
#include "capture/device_selector_rules.h"

namespace zembra::DeviceSelectorRules {

std::optional<QString> selectedName(const std::vector<DeviceInfo>& devices, const std::optional<QString>& selectedID)
{
    if (!selectedID)
        return std::nullopt;
    for (const DeviceInfo& device : devices) {
        if (device.id == *selectedID)
            return device.name;
    }
    return std::nullopt;
}

QString label(const std::vector<DeviceInfo>& devices, const std::optional<QString>& selectedID)
{
    if (const std::optional<QString> name = selectedName(devices, selectedID))
        return *name;
    // A selection that is absent or no longer listed shows the first device's name; an empty list
    // shows noDevice.
    return devices.empty() ? noDevice : devices.front().name;
}

}  // namespace zembra::DeviceSelectorRules
