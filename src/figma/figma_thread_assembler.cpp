/*
 * Groups Figma comments into threads, each a root with its replies ordered by time. The flow's own
 * posted pins are filed under the empty key. Other threads go to the screen whose box holds the
 * comment's canvas point, with the position normalised to that screen. Roots that cannot be placed
 * are only counted.
 */
#include "figma/figma_thread_assembler.h"

#include <QHash>
#include <algorithm>

namespace zembra {
namespace {

FigmaReply reply(const FigmaCommentRef& r)
{
    return FigmaReply{r.id, r.message, r.authorHandle, r.authorImgURL, r.authorId, r.createdAt};
}

}  // namespace

std::optional<FigmaThreadAssembler::Hit> FigmaThreadAssembler::screenAt(const FigmaBoardGeometry& geometry, double px,
                                                                        double py)
{
    for (const auto& [filename, box] : geometry.screenBoxes) {
        // A box without area would put the thread at NaN, which no record can store.
        if (!(box.width > 0 && box.height > 0))
            continue;
        // Edges count, and the first box in the map's order wins, so a point on a shared edge goes
        // to the earlier one. Example: box at (100, 50) sized 200×400 and point (150, 250) give x
        // 0.25 and y 0.5.
        if (box.x <= px && px <= box.x + box.width && box.y <= py && py <= box.y + box.height)
            return Hit{filename, (px - box.x) / box.width, (py - box.y) / box.height};
    }
    return std::nullopt;
}

FigmaThreadAssembly FigmaThreadAssembler::assemble(const std::vector<FigmaCommentRef>& refs,
                                                   const FigmaBoardGeometry& geometry,
                                                   const QSet<QString>& localPostedIds)
{
    std::vector<const FigmaCommentRef*> roots;
    QHash<QString, std::vector<const FigmaCommentRef*>> replies;
    // A reply whose parent is not among the roots is collected but never read.
    for (const FigmaCommentRef& r : refs) {
        if (r.parentId)
            replies[*r.parentId].push_back(&r);
        else
            roots.push_back(&r);
    }

    FigmaThreadAssembly out;
    for (const FigmaCommentRef* root : roots) {
        FigmaThread thread;
        thread.rootId = root->id;
        thread.text = root->message;
        thread.authorHandle = root->authorHandle;
        thread.authorImgURL = root->authorImgURL;
        thread.authorId = root->authorId;
        thread.createdAt = root->createdAt;
        thread.resolved = root->resolvedAt.has_value();
        if (const auto group = replies.find(root->id); group != replies.end()) {
            std::vector<const FigmaCommentRef*>& list = group.value();
            // The sort is stable, so replies with equal times keep the order Figma listed them in.
            std::stable_sort(list.begin(), list.end(),
                             [](const FigmaCommentRef* a, const FigmaCommentRef* b) { return a->createdAt < b->createdAt; });
            thread.replies.reserve(list.size());
            for (const FigmaCommentRef* r : list)
                thread.replies.push_back(reply(*r));
        }

        // Own pins are filed before any geometry check, so they get no x or y and are never
        // counted elsewhere.
        if (localPostedIds.contains(root->id)) {
            out.threadsByScreen[QString()].push_back(std::move(thread));
            continue;
        }
        if (!root->offsetX || !root->offsetY) {
            ++out.commentsElsewhere;
            continue;
        }
        double px = *root->offsetX;
        double py = *root->offsetY;
        // An offset on another node is relative to that node's box, so adding its origin gives the
        // canvas point: offset (30, 40) on a node at (1000, 200) becomes (1030, 240). Without a
        // node id, or on the page itself, the offset is already a canvas point.
        if (root->nodeId && *root->nodeId != geometry.pageId) {
            const auto node = geometry.nodeBoxes.find(*root->nodeId);
            if (node == geometry.nodeBoxes.end()) {
                ++out.commentsElsewhere;
                continue;
            }
            px += node->second.x;
            py += node->second.y;
        }
        const std::optional<Hit> hit = screenAt(geometry, px, py);
        if (!hit) {
            ++out.commentsElsewhere;
            continue;
        }
        thread.x = hit->x;
        thread.y = hit->y;
        out.threadsByScreen[hit->filename].push_back(std::move(thread));
    }
    return out;
}

}  // namespace zembra
