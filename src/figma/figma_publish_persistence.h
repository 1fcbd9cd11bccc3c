#pragma once

#include "models/date.h"
#include "models/figma_thread.h"

#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace zembra {

// How a comment sync records what it did; the caller writes through the flow store. The sync
// runs each callback on the main thread and waits for it. A callback reports a failed write
// by throwing: the sync then lists the operation among the summary's failures. A null
// callback records nothing.
struct FigmaPublishPersistence {
    using ThreadsByScreen = std::map<QString, std::vector<FigmaThread>>;

    // Pin `commentId` of screen `filename` now exists in Figma as `figmaId`, posted with `signature`.
    std::function<void(const QString& filename, const QString& commentId, const QString& figmaId,
                       const QString& signature)>
        markPosted;
    // The Figma comment is deleted: drop it from the flow's pending deletes if it is there.
    std::function<void(const QString& figmaId)> clearPendingDelete;
    // Remove the pin without queuing any remote delete.
    std::function<void(const QString& filename, const QString& commentId)> removeLocalPin;
    // Store the pulled threads (the empty key: threads of the flow's own pins) and the pull time.
    std::function<void(const ThreadsByScreen& threadsByScreen, Date pulledAt)> saveThreads;
    // The pin's posted comment was deleted so that it can be posted again: forget its posted
    // id and signature, so that a failed repost leaves a pin the next sync posts.
    std::function<void(const QString& filename, const QString& commentId)> markUnposted;
};

}  // namespace zembra
