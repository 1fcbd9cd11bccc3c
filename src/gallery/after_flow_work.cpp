#include "gallery/after_flow_work.h"

#include "gallery/screen_renames.h"
#include "library/flow_library.h"
#include "library/library_change.h"

#include <QFutureWatcher>

#include <algorithm>

namespace zembra {

AfterFlowWork::AfterFlowWork(FlowLibrary& library, QObject* parent) : QObject(parent), library_(library)
{
    connect(&library_, &FlowLibrary::changedHere, this, &AfterFlowWork::follow);
    connect(&library_, &FlowLibrary::changedElsewhere, this, &AfterFlowWork::follow);
}

bool AfterFlowWork::holds(const QString& folder) const
{
    return library_.hasWritesUnderWay(folder) ||
           std::any_of(held_.begin(), held_.end(), [&](const Held& held) { return held.folder == folder; });
}

void AfterFlowWork::run(const QString& folder, std::vector<ScreenID> screens, Action action, bool evenIfGone)
{
    std::vector<std::optional<ScreenID>> named(screens.begin(), screens.end());
    if (!holds(folder)) {
        action(folder, named);
        return;
    }
    held_.push_back(Held{folder, std::move(named), std::move(action), evenIfGone});
    wait(folder);
}

void AfterFlowWork::follow(const LibraryChange& change)
{
    if (held_.empty())
        return;
    const ScreenRenames renames(change, library_.store().root());
    for (auto it = held_.begin(); it != held_.end();) {
        for (std::optional<ScreenID>& screen : it->screens) {
            if (screen)
                screen = renames.after(*screen);
        }
        std::optional<QString> folder = renames.folderAfter(it->folder);
        // A flow emptied by a move is removed: its screens' actions follow them.
        if (!folder) {
            const auto left = std::find_if(it->screens.begin(), it->screens.end(),
                                           [](const std::optional<ScreenID>& s) { return s.has_value(); });
            if (left != it->screens.end())
                folder = (*left)->folder;
        }
        if (!folder && it->evenIfGone) {
            ++it;  // still waited for under the folder it had
            continue;
        }
        if (!folder) {
            it = held_.erase(it);
            continue;
        }
        if (*folder != it->folder) {
            it->folder = *folder;
            wait(*folder);
        }
        ++it;
    }
}

void AfterFlowWork::wait(const QString& folder)
{
    if (waiting_.contains(folder))
        return;
    waiting_.insert(folder);
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, folder] {
        watcher->deleteLater();
        // The work's own followers (the selection bar's, which names the copies) heard of its
        // end before this watcher; a turn later they have run, and the actions' renames come
        // after theirs.
        QMetaObject::invokeMethod(
            this,
            [this, folder] {
                waiting_.remove(folder);
                runHeld(folder);
            },
            Qt::QueuedConnection);
    });
    watcher->setFuture(library_.afterWrites(folder));
}

void AfterFlowWork::runHeld(const QString& folder)
{
    // One at a time: each may change the flow, which those after it follow.
    for (;;) {
        if (library_.hasWritesUnderWay(folder)) {
            wait(folder);  // more work was started on it meanwhile
            return;
        }
        const auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& held) { return held.folder == folder; });
        if (it == held_.end())
            return;
        Held next = std::move(*it);
        held_.erase(it);
        next.action(next.folder, next.screens);
    }
}

}  // namespace zembra
