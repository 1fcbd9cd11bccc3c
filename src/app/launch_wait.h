#pragma once

#include "platform/single_instance.h"

#include <QString>
#include <optional>

namespace zembra {

// How long a launch waits for a program on its way out before it says so.
inline constexpr int launchWaitNoteAfterMs = 2000;

// A launch beside a program on its way out waits, with its event loop running, until that
// program has ended, then claims again. Once the wait passes `noteAfterMs`, a note says so and
// offers Cancel. The claim it came to, or nothing when the user cancelled.
std::optional<SingleInstance::Claim> waitForEndingProgram(SingleInstance& instance, int noteAfterMs);

// "Zembra is still closing. It will open as soon as it has ended."
QString launchWaitText();

}  // namespace zembra
