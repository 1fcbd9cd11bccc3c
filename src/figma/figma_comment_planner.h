#pragma once

#include "figma/figma_board_geometry.h"
#include "figma/figma_comment_plan.h"
#include "models/flow_meta.h"

#include <QHash>
#include <optional>
#include <vector>

namespace zembra {

// Turns the difference between a flow's pins and the comments now in its Figma file into
// one ordered plan: removals, then deletions, then posts. Pure.
class FigmaCommentPlanner {
public:
    struct Screen {
        QString filename;
        std::vector<ScreenComment> comments;
    };
    // Comment id → the node it is attached to, absent when attached to none.
    using Existing = QHash<QString, std::optional<QString>>;

    static FigmaCommentPlan plan(const std::vector<Screen>& screens, const std::vector<QString>& pendingDeletes,
                                 const Existing& existing, const FigmaBoardGeometry& geometry);

    // The flow's screens in order, each with its pins (none when absent).
    static std::vector<Screen> screens(const FlowMeta& meta);
};

}  // namespace zembra
