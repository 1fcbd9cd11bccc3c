/*
 * Keeps one flow's selected screens and the screen drag, and remembers for each selected screen
 * the file identity read when it joined. setIds and toggle change ids_ and then call remember,
 * which prunes seen_ to the selection and reads identities only for newcomers. follow and
 * followFolder rewrite ids_ and seen_ together after renames and end in setIds, so idsChanged
 * fires only on a real change. setDrag builds draggedSeen_ from seen_, falling back to identify_.
 */
#include "gallery/gallery_selection.h"

#include "gallery/screen_renames.h"

#include <QHash>
#include <algorithm>

namespace zembra {

GallerySelection::GallerySelection(std::function<void()> beep, QObject* parent)
    : QObject(parent), beep_(std::move(beep))
{
}

void GallerySelection::setIds(const QSet<ScreenID>& ids)
{
    // Equal sets return before remember and the signal, so listeners hear only real changes.
    if (ids == ids_)
        return;
    ids_ = ids;
    remember();
    Q_EMIT idsChanged();
}

void GallerySelection::remember()
{
    // Identities of screens no longer selected go first, so seen_ never holds a screen outside
    // ids_; this pruning runs even when identify_ is unset.
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (!ids_.contains(it.key()))
            it = seen_.erase(it);
        else
            ++it;
    }
    if (!identify_)
        return;
    // Only newcomers are read: a kept identity stays as it was when the screen joined. A failed
    // read leaves the screen selected with no identity.
    for (const ScreenID& id : std::as_const(ids_)) {
        if (seen_.contains(id))
            continue;
        if (const std::optional<FileIdentity> identity = identify_(id))
            seen_.insert(id, *identity);
    }
}

SeenTarget GallerySelection::seenIn(const QString& folder) const
{
    SeenTarget seen;
    for (auto it = seen_.cbegin(); it != seen_.cend(); ++it) {
        if (it.key().folder == folder)
            seen.screens.emplace(it.key().filename, it.value());
    }
    return seen;
}

void GallerySelection::setDrag(const ScreenID& dragged, const QSet<ScreenID>& carried, const SeenTarget& seen)
{
    dragged_ = dragged;
    draggedIDs_ = carried;
    draggedSeen_ = seen;
    // Only carried screens of the grabbed screen's flow are recorded. An identity kept since
    // selection overrides the passed `seen`; the passed one overrides a fresh read.
    for (const ScreenID& id : carried) {
        if (id.folder != dragged.folder)
            continue;
        if (seen_.contains(id)) {
            draggedSeen_.screens.insert_or_assign(id.filename, seen_.value(id));
        } else if (!draggedSeen_.screens.contains(id.filename) && identify_) {
            if (const std::optional<FileIdentity> identity = identify_(id))
                draggedSeen_.screens.emplace(id.filename, *identity);
        }
    }
    Q_EMIT dragChanged();
}

void GallerySelection::clearDrag()
{
    // Returns without a signal when no drag is set.
    if (!dragged_ && draggedIDs_.isEmpty())
        return;
    dragged_.reset();
    draggedIDs_.clear();
    draggedSeen_ = {};
    Q_EMIT dragChanged();
}

void GallerySelection::toggle(const ScreenID& id)
{
    if (ids_.remove(id)) {
        remember();
        Q_EMIT idsChanged();
        return;
    }
    // All members share one flow, so any member's folder stands for it. With a selection in "a",
    // toggling a screen of "b" beeps and changes nothing.
    if (!ids_.isEmpty() && ids_.begin()->folder != id.folder) {
        if (beep_)
            beep_();
        return;
    }
    ids_.insert(id);
    remember();
    Q_EMIT idsChanged();
}

void GallerySelection::follow(const ThumbEdits& edits, const QString& root)
{
    if (ids_.isEmpty() || edits.isEmpty())
        return;
    // The home flow is read before following, as the edits may move the selection.
    const QString home = ids_.begin()->folder;
    auto [next, seen] = ScreenRenames(edits, root).after(ids_, seen_);
    QSet<QString> folders;
    for (const ScreenID& id : std::as_const(next))
        folders.insert(id.folder);
    if (folders.size() > 1) {
        // If the followed screens span flows, the home flow wins if any screen is still there;
        // otherwise the smallest folder name does: home "a" emptied, screens in "c" and "b", keeps
        // "b".
        const QString keep = folders.contains(home) ? home : *std::min_element(folders.begin(), folders.end());
        for (auto it = next.begin(); it != next.end();) {
            if (it->folder != keep)
                it = next.erase(it);
            else
                ++it;
        }
    }
    // seen_ is replaced before setIds, so remember in it keeps the followed identities instead of
    // rereading; entries of screens dropped above are pruned there.
    seen_ = std::move(seen);
    setIds(next);
}

void GallerySelection::followFolder(const QString& from, const QString& to)
{
    // Acts only when the selection lies in the renamed flow; one member's folder is enough to
    // tell.
    if (from == to || ids_.isEmpty() || ids_.begin()->folder != from)
        return;
    QSet<ScreenID> next;
    QHash<ScreenID, FileIdentity> seen;
    // An empty `to` means the folder was removed: the selection and its identities become empty.
    if (!to.isEmpty()) {
        for (const ScreenID& id : std::as_const(ids_)) {
            next.insert(ScreenID{to, id.filename});
            if (seen_.contains(id))
                seen.insert(ScreenID{to, id.filename}, seen_.value(id));
        }
    }
    seen_ = std::move(seen);
    setIds(next);
}

}  // namespace zembra
