#pragma once

#include "models/figma_thread.h"
#include "models/screen_comment.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

// How a screen's own pins meet the threads pulled from Figma: a posted pin's `postedId` is
// its thread's `rootId`, compared as whole strings.
namespace zembra::CommentThreadLogic {

// The first thread whose root is the pin's posted comment; none for a pin never posted.
std::optional<FigmaThread> thread(const ScreenComment& pin, const std::vector<FigmaThread>& threads);

// Threads drawn as pins of their own: not the root of a local pin, placed (x and y), and
// unresolved unless `showResolved`. Input order kept.
std::vector<FigmaThread> remotePins(const std::vector<FigmaThread>& threads, const QSet<QString>& localPostedIds,
                                    bool showResolved);

// A posted pin whose thread already has replies may no longer move or change.
bool isEditLocked(const ScreenComment& pin, const std::vector<FigmaThread>& threads);

// Every local pin plus the unresolved placed threads that belong to none of them.
int pinCount(const std::vector<ScreenComment>& comments, const std::vector<FigmaThread>& threads);

// The posted ids of the pins that have one.
QSet<QString> postedIds(const std::vector<ScreenComment>& comments);

}  // namespace zembra::CommentThreadLogic
