#pragma once

#include "figma/figma_comment_op.h"
#include "figma/skipped_pin.h"

#include <vector>

namespace zembra {

// Operations in the order they are carried out, and the pins that have no place on the board.
struct FigmaCommentPlan {
    std::vector<FigmaCommentOp> ops;
    std::vector<SkippedPin> skipped;

    bool operator==(const FigmaCommentPlan&) const = default;
};

}  // namespace zembra
