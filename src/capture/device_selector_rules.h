#pragma once

#include "capture/device_info.h"

#include <QString>
#include <optional>
#include <vector>

// What the device selector shows for a list of sources and a selection.
namespace zembra::DeviceSelectorRules {

inline const QString noDevice = QStringLiteral("No device");

// The selected source's name; the first source's when the selection is not listed; "No device"
// for an empty list.
QString label(const std::vector<DeviceInfo>& devices, const std::optional<QString>& selectedID);
// The selected source's name; absent when nothing listed is selected.
std::optional<QString> selectedName(const std::vector<DeviceInfo>& devices, const std::optional<QString>& selectedID);

}  // namespace zembra::DeviceSelectorRules
