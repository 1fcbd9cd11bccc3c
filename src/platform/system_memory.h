#pragma once

#include <QtGlobal>
#include <optional>

namespace zembra::SystemMemory {

// Memory that new work can take without swapping (MemAvailable of /proc/meminfo); absent
// when the system does not say.
std::optional<qint64> availableBytes();

}  // namespace zembra::SystemMemory
