#pragma once

#include "figma/figma_thread_actions.h"

#include <QString>
#include <functional>
#include <optional>

namespace zembra {

// What the band that opens a library editor hears of it. All optional.
struct LibraryEditorHooks {
    // The editor came up on its screen; until then nothing counts it as open.
    std::function<void()> opened;
    // The editor closed through its close action (after any question about unsaved edits).
    std::function<void()> closed;
    // A screen file was rewritten: its thumbnail is stale.
    std::function<void(const QString& filename)> saved;
    // Figma took a reply, or answered that its thread is gone.
    std::function<void(FigmaThreadActions::Outcome)> replySettled;
    // Figma took a thread deletion.
    std::function<void(FigmaThreadActions::Outcome)> threadDeleted;
    // How replies and deletions reach Figma; the keyring's token and the REST service when absent.
    std::optional<FigmaThreadActions> figma;
};

}  // namespace zembra
