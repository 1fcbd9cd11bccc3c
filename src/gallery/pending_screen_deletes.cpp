/*
 * Deletes a screen at once when its flow is free, or holds it until the flow's AfterFlowWork
 * finishes. Held screens sit in ids_ with their seen identities in seen_; follow keeps both in
 * step with library changes made here or elsewhere, so deleteHeld finds the screen under its
 * current name. Every delete, immediate or deferred, goes through deleteNow, which reports to
 * told_.
 */
#include "gallery/pending_screen_deletes.h"

#include "gallery/after_flow_work.h"
#include "gallery/gallery_operations.h"
#include "gallery/screen_renames.h"
#include "library/flow_library.h"
#include "library/library_change.h"

namespace zembra {

PendingScreenDeletes::PendingScreenDeletes(FlowLibrary& library, AfterFlowWork& work, ThumbnailCache& cache,
                                           GallerySelection& selection, Told told, QObject* parent)
    : QObject(parent), library_(library), work_(work), cache_(cache), selection_(selection), told_(std::move(told))
{
    // Changes from this process and from outside both rename held screens.
    connect(&library_, &FlowLibrary::changedHere, this, &PendingScreenDeletes::follow);
    connect(&library_, &FlowLibrary::changedElsewhere, this, &PendingScreenDeletes::follow);
}

void PendingScreenDeletes::remove(const ScreenID& id, const std::optional<FileIdentity>& seen)
{
    // A screen already held is not queued twice.
    if (ids_.contains(id))
        return;
    if (!work_.holds(id.folder)) {
        deleteNow(id, seen);
        return;
    }
    ids_.insert(id);
    if (seen)
        seen_.insert(id, *seen);
    Q_EMIT idsChanged();
    // The work follows the screen as this does.
    work_.run(id.folder, {id}, [this](const QString&, const std::vector<std::optional<ScreenID>>& now) {
        // The callback gets the screen as the work left it; an empty value means it was removed
        // meanwhile, and nothing is deleted.
        if (now.front())
            deleteHeld(*now.front());
    });
}

void PendingScreenDeletes::follow(const LibraryChange& change)
{
    if (ids_.isEmpty())
        return;
    ScreenRenames::Chosen now = ScreenRenames(change, library_.store().root()).after(ids_, seen_);
    // No signal when the change touched no held screen.
    if (now.ids == ids_)
        return;
    ids_ = std::move(now.ids);
    seen_ = std::move(now.seen);
    Q_EMIT idsChanged();
}

void PendingScreenDeletes::deleteHeld(const ScreenID& id)
{
    // Deletes only a screen still held under this name; one follow already dropped is skipped.
    if (!ids_.remove(id))
        return;
    // The identity is taken out so seen_ shrinks with ids_.
    const std::optional<FileIdentity> seen =
        seen_.contains(id) ? std::optional<FileIdentity>(seen_.take(id)) : std::nullopt;
    // Listeners see the screen leave the pending set before the delete itself runs.
    Q_EMIT idsChanged();
    deleteNow(id, seen);
}

void PendingScreenDeletes::deleteNow(const ScreenID& id, const std::optional<FileIdentity>& seen)
{
    const std::optional<QString> failure =
        GalleryOperations::deleteScreen(library_, cache_, selection_, id.folder, id.filename, seen);
    if (told_)
        told_(failure);
}

}  // namespace zembra
