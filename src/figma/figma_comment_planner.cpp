/*
 * Builds a comment plan by comparing each pin's posted id and signature with the comments now on
 * the file and with the measured board. Pins whose comment has vanished are dropped locally,
 * unchanged pins attached to the board root or page are left alone, and every other pin on a
 * measured screen is reposted, with its old comment deleted. Ops gather in three lists that are
 * concatenated so all removals precede all deletions, which precede all posts; caller-supplied
 * pending deletes come first among the deletions.
 */
#include "figma/figma_comment_planner.h"

namespace zembra {

FigmaCommentPlan FigmaCommentPlanner::plan(const std::vector<Screen>& screens,
                                           const std::vector<QString>& pendingDeletes, const Existing& existing,
                                           const FigmaBoardGeometry& geometry)
{
    std::vector<FigmaCommentOp> removals;
    std::vector<FigmaCommentOp> deletions;
    std::vector<FigmaCommentOp> posts;
    FigmaCommentPlan result;

    for (const QString& id : pendingDeletes)
        deletions.push_back(FigmaCommentOp::deleteComment(id));

    for (const Screen& screen : screens) {
        const auto box = geometry.screenBoxes.find(screen.filename);
        for (const ScreenComment& pin : screen.comments) {
            const QString signature = pin.signature();
            if (pin.postedId) {
                const auto remote = existing.constFind(*pin.postedId);
                if (remote == existing.constEnd()) {
                    removals.push_back(FigmaCommentOp::removeLocal(screen.filename, pin.id));
                    continue;
                }
                // A pin with no postedSignature counts as changed, and so does one whose comment
                // sits on any node other than the root or the page; both fall through to a repost.
                const bool unchanged = pin.postedSignature && *pin.postedSignature == signature;
                const std::optional<QString>& node = remote.value();
                if (unchanged && node && (*node == geometry.rootId || *node == geometry.pageId))
                    continue;  // up to date
            }
            // Placement; a pin whose screen is not measured keeps its old comment.
            if (box == geometry.screenBoxes.end()) {
                result.skipped.push_back(SkippedPin{pin.id, screen.filename, SkippedPin::screenNotOnBoard()});
                continue;
            }
            if (pin.postedId)
                deletions.push_back(FigmaCommentOp::deleteReplaced(*pin.postedId, screen.filename, pin.id));
            const FigmaNode::Box& b = box->second;
            // Pin x and y scale the screen box: a box at x 100 and 200 wide with pin.x 0.25 gives
            // ax 150, and the board-root offset then subtracts rootBox.x.
            const double ax = b.x + b.width * pin.x;
            const double ay = b.y + b.height * pin.y;
            posts.push_back(FigmaCommentOp::post(
                screen.filename, pin.id, pin.text, signature,
                FigmaClientMeta::frameOffset(geometry.rootId, ax - geometry.rootBox.x, ay - geometry.rootBox.y),
                FigmaClientMeta::frameOffset(geometry.pageId, ax, ay)));
        }
    }

    result.ops.reserve(removals.size() + deletions.size() + posts.size());
    for (auto* list : {&removals, &deletions, &posts})
        std::move(list->begin(), list->end(), std::back_inserter(result.ops));
    return result;
}

std::vector<FigmaCommentPlanner::Screen> FigmaCommentPlanner::screens(const FlowMeta& meta)
{
    std::vector<Screen> out;
    out.reserve(meta.screens.size());
    for (const ScreenRef& s : meta.screens)
        out.push_back(Screen{s.filename, s.comments.value_or(std::vector<ScreenComment>{})});
    return out;
}

}  // namespace zembra
