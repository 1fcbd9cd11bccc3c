/*
 * Matches a screen's local pins to the threads pulled from Figma by comparing each pin's postedId
 * with a thread's rootId, through one lookup helper and one remote-pin filter. pinCount reuses
 * postedIds and the same filter with resolved threads hidden, so its count agrees with remotePins
 * called with showResolved false.
 */
#include "figma/comment_thread_logic.h"

#include <algorithm>

namespace zembra::CommentThreadLogic {
namespace {

// A linear scan in input order: with duplicate root ids the first thread wins, and a pin without a
// postedId never matches, not even a thread with an empty rootId.
const FigmaThread* find(const ScreenComment& pin, const std::vector<FigmaThread>& threads)
{
    if (!pin.postedId)
        return nullptr;
    const auto it = std::find_if(threads.begin(), threads.end(),
                                 [&](const FigmaThread& t) { return t.rootId == *pin.postedId; });
    return it == threads.end() ? nullptr : &*it;
}

bool keptAsRemote(const FigmaThread& t, const QSet<QString>& localPostedIds, bool showResolved)
{
    return !localPostedIds.contains(t.rootId) && t.x && t.y && (showResolved || !t.resolved);
}

}  // namespace

std::optional<FigmaThread> thread(const ScreenComment& pin, const std::vector<FigmaThread>& threads)
{
    if (const FigmaThread* t = find(pin, threads))
        return *t;
    return std::nullopt;
}

std::vector<FigmaThread> remotePins(const std::vector<FigmaThread>& threads, const QSet<QString>& localPostedIds,
                                    bool showResolved)
{
    std::vector<FigmaThread> kept;
    for (const FigmaThread& t : threads) {
        if (keptAsRemote(t, localPostedIds, showResolved))
            kept.push_back(t);
    }
    return kept;
}

bool isEditLocked(const ScreenComment& pin, const std::vector<FigmaThread>& threads)
{
    const FigmaThread* t = find(pin, threads);
    // A pin with no matching thread stays editable, as does a pin whose thread has no replies yet.
    return t && !t->replies.empty();
}

QSet<QString> postedIds(const std::vector<ScreenComment>& comments)
{
    QSet<QString> ids;
    for (const ScreenComment& c : comments) {
        if (c.postedId)
            ids.insert(*c.postedId);
    }
    return ids;
}

int pinCount(const std::vector<ScreenComment>& comments, const std::vector<FigmaThread>& threads)
{
    const QSet<QString> ids = postedIds(comments);
    const auto remote = std::count_if(threads.begin(), threads.end(),
                                      [&](const FigmaThread& t) { return keptAsRemote(t, ids, false); });
    // Local pins are counted whether posted or not, and remote threads are added on top; e.g. 3
    // local pins plus 2 placed unresolved threads rooted elsewhere give 5.
    return int(comments.size() + remote);
}

}  // namespace zembra::CommentThreadLogic
