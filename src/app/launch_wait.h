#pragma once

#include "platform/single_instance.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace zembra {

// How long a launch waits for a program on its way out before it says so.
inline constexpr int launchWaitNoteAfterMs = 2000;

// A launch beside a program on its way out waits, with its event loop running, until that
// program has ended, then claims again. Once the wait passes `noteAfterMs`, a note says so and
// offers Cancel; while that program's end waits for an answer to a question, the note says so
// and stays clear of the question. The claim it came to, or nothing when the user cancelled.
std::optional<SingleInstance::Claim> waitForEndingProgram(SingleInstance& instance, int noteAfterMs);

// "Zembra is still closing. It will open as soon as it has ended."
QString launchWaitText();
// "Zembra is still closing: it is waiting for an answer in its window.
// It will open as soon as it has ended."
QString launchWaitAskingText();

// Where a note of `size` goes on `screen` to leave `question` in sight: below it, else above,
// else beside it; where it covers the least of it when none of these has room.
QPoint launchWaitNotePlace(QSize size, const QRect& question, const QRect& screen);

}  // namespace zembra
