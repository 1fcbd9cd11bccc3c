#include "gallery/pending_screen_deletes.h"

#include "gallery/gallery_operations.h"
#include "gallery/screen_renames.h"
#include "library/flow_library.h"
#include "library/library_change.h"

#include <QFutureWatcher>

#include <algorithm>

namespace zembra {

PendingScreenDeletes::PendingScreenDeletes(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection,
                                           Told told, QObject* parent)
    : QObject(parent), library_(library), cache_(cache), selection_(selection), told_(std::move(told))
{
    connect(&library_, &FlowLibrary::changedHere, this, &PendingScreenDeletes::follow);
    connect(&library_, &FlowLibrary::changedElsewhere, this, &PendingScreenDeletes::follow);
}

void PendingScreenDeletes::remove(const ScreenID& id, const std::optional<FileIdentity>& seen)
{
    if (ids_.contains(id))
        return;
    if (!library_.hasWritesUnderWay(id.folder)) {
        deleteNow(id, seen);
        return;
    }
    ids_.insert(id);
    if (seen)
        seen_.insert(id, *seen);
    Q_EMIT idsChanged();
    wait(id.folder);
}

void PendingScreenDeletes::follow(const LibraryChange& change)
{
    if (ids_.isEmpty())
        return;
    const ScreenRenames renames(change.screens, library_.store().root());
    const auto after = [&](const ScreenID& id) -> std::optional<ScreenID> {
        if (std::find(change.deletedFolders.begin(), change.deletedFolders.end(), id.folder) != change.deletedFolders.end())
            return std::nullopt;
        for (const auto& [from, to] : change.folderMoves) {
            if (from == id.folder)
                return ScreenID{to, id.filename};
        }
        return renames.after(id);
    };
    QSet<ScreenID> next;
    QHash<ScreenID, FileIdentity> seen;
    for (const ScreenID& id : std::as_const(ids_)) {
        if (const std::optional<ScreenID> now = after(id)) {
            next.insert(*now);
            // A rename keeps the bytes the user chose.
            if (seen_.contains(id))
                seen.insert(*now, seen_.value(id));
            if (now->folder != id.folder)
                wait(now->folder);
        }
    }
    if (next == ids_)
        return;
    ids_ = std::move(next);
    seen_ = std::move(seen);
    Q_EMIT idsChanged();
}

void PendingScreenDeletes::wait(const QString& folder)
{
    if (waiting_.contains(folder))
        return;
    waiting_.insert(folder);
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, folder] {
        watcher->deleteLater();
        // The work's own followers (the selection bar's, which names the copies) heard of its
        // end before this watcher; a turn later they have run, and the delete's renames come
        // after theirs.
        QMetaObject::invokeMethod(
            this,
            [this, folder] {
                waiting_.remove(folder);
                deleteHeld(folder);
            },
            Qt::QueuedConnection);
    });
    watcher->setFuture(library_.afterWrites(folder));
}

void PendingScreenDeletes::deleteHeld(const QString& folder)
{
    // Each delete renumbers the flow, which the others held follow.
    for (;;) {
        if (library_.hasWritesUnderWay(folder)) {
            wait(folder);  // more work was started on it meanwhile
            return;
        }
        const auto it = std::find_if(ids_.cbegin(), ids_.cend(), [&](const ScreenID& id) { return id.folder == folder; });
        if (it == ids_.cend())
            return;
        const ScreenID id = *it;
        ids_.remove(id);
        const std::optional<FileIdentity> seen =
            seen_.contains(id) ? std::optional<FileIdentity>(seen_.take(id)) : std::nullopt;
        Q_EMIT idsChanged();
        deleteNow(id, seen);
    }
}

void PendingScreenDeletes::deleteNow(const ScreenID& id, const std::optional<FileIdentity>& seen)
{
    const std::optional<QString> failure =
        GalleryOperations::deleteScreen(library_, cache_, selection_, id.folder, id.filename, seen);
    if (told_)
        told_(failure);
}

}  // namespace zembra
