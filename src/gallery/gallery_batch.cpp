/*
 * Carries out gallery edits of the selection (delete, move, duplicate, drag-drop and reorder) on
 * the flow library, grouping screens by folder and passing the identity the user saw to each store
 * call. Each store call runs through `attempt`, which turns an exception into the text to show and
 * drops the touched folders' thumbnails, while a successful call's thumbnail edits go to
 * `followEdits`. Most paths reload the library and empty or replace the selection afterwards;
 * background moves and duplications finish in `moved` and `duplicated`.
 */
#include "gallery/gallery_batch.h"

#include "gallery/gallery_selection.h"
#include "gallery/screen_drop.h"
#include "library/flow_library.h"
#include "models/app_error.h"
#include "platform/library_paths.h"
#include "storage/thumbnail_cache.h"
#include "storage/thumbnail_store.h"

#include <QDir>
#include <QMap>
#include <algorithm>
#include <limits>

namespace zembra::GalleryBatch {
namespace {

// Selected file names by flow folder, folders in name order so the work is repeatable.
QMap<QString, std::vector<QString>> byFolder(const QSet<ScreenID>& ids, const std::optional<QString>& skip = {})
{
    QMap<QString, std::vector<QString>> groups;
    for (const ScreenID& id : ids) {
        // Screens already in `skip` are left out, so moving into a folder never moves that
        // folder's own screens.
        if (id.folder != skip)
            groups[id.folder].push_back(id.filename);
    }
    for (std::vector<QString>& names : groups)
        std::sort(names.begin(), names.end());
    return groups;
}

// Runs one store call; on failure drops the thumbnails of `folders` and gives the text.
template <class Call>
std::optional<QString> attempt(FlowLibrary& library, ThumbnailCache& cache, const std::vector<QString>& folders,
                               const QString& otherwise, Call call)
{
    try {
        call();
        return std::nullopt;
    } catch (const AppError& e) {
        // On any failure, every folder given loses all its thumbnails, not only those of the named
        // files. An AppError supplies its own text; any other exception gives `otherwise`.
        forgetThumbnails(library, cache, folders);
        return e.text();
    } catch (const std::exception&) {
        forgetThumbnails(library, cache, folders);
        return otherwise;
    }
}

// The file names a drag carries out of the grabbed screen's flow, and what was seen of them:
// the carried screens are checked by the identity they had when the user chose them.
std::pair<QSet<QString>, SeenTarget> carried(const GallerySelection& selection, const ScreenID& dragged)
{
    QSet<QString> names;
    for (const ScreenID& id : selection.draggedIDs()) {
        if (id.folder == dragged.folder)
            names.insert(id.filename);
    }
    // When the selection carries nothing from the grabbed flow, the grabbed screen alone is
    // carried.
    if (names.isEmpty())
        names.insert(dragged.filename);
    SeenTarget seen = selection.draggedSeen();
    // Seen identities of screens not carried are dropped, so the store checks only the carried
    // ones.
    std::erase_if(seen.screens, [&](const auto& entry) { return !names.contains(entry.first); });
    return {names, seen};
}

}  // namespace

QString deleteFailedText() { return QStringLiteral("Couldn't delete the selected screens."); }
QString moveFailedText() { return QStringLiteral("Couldn't move the screens."); }
QString duplicateFailedText() { return QStringLiteral("Couldn't duplicate the selected screens."); }

void followEdits(ThumbnailCache& cache, const ThumbEdits& edits)
{
    for (const QString& path : edits.removals)
        cache.remove(path);
    // Removals come first; the renames then remap the surviving cached paths.
    cache.remap(edits.renames);
}

void forgetThumbnails(const FlowLibrary& library, ThumbnailCache& cache, const std::vector<QString>& folders)
{
    const QString root = library.store().root();
    for (const QString& folder : folders) {
        QString path;
        try {
            // A folder that doesn't resolve inside the library is skipped, not treated as a
            // failure.
            path = LibraryPaths::resolveFolder(root, folder);
        } catch (const AppError&) {
            continue;
        }
        ThumbEdits gone;
        // Every file in the folder is listed, so all of its thumbnails go, both in the cache and
        // through ThumbnailStore.
        for (const QString& name : QDir(path).entryList(QDir::Files))
            gone.removals.push_back(path + QLatin1Char('/') + name);
        for (const QString& file : gone.removals)
            cache.remove(file);
        ThumbnailStore::apply(gone);
    }
}

std::optional<QString> deleteSelection(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection)
{
    std::optional<QString> failure;
    const auto groups = byFolder(selection.ids());
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        const QString& folder = it.key();
        std::optional<QString> failed = attempt(library, cache, {folder}, deleteFailedText(), [&] {
            followEdits(cache, library.deleteScreens(folder, it.value(), selection.seenIn(folder)));
        });
        // A flow left empty is removed only when its deletion succeeded.
        if (!failed)
            library.deleteFlowIfEmpty(folder);
        // Only the first failure's text is returned; later folders are still tried, and the
        // library reloads after each one.
        if (failed && !failure)
            failure = failed;
        library.reload();
    }
    selection.setIds({});
    return failure;
}

std::vector<ChosenScreens> moves(const GallerySelection& selection, const QString& targetFolder)
{
    std::vector<ChosenScreens> out;
    const auto groups = byFolder(selection.ids(), targetFolder);
    for (auto it = groups.begin(); it != groups.end(); ++it)
        out.push_back(ChosenScreens{it.key(), it.value(), selection.seenIn(it.key())});
    return out;
}

std::optional<QString> moveSelection(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection,
                                     const QString& targetFolder)
{
    std::optional<QString> failure;
    for (const ChosenScreens& group : moves(selection, targetFolder)) {
        // Each group moves on its own with its own seen identity, so one failure stops none of the
        // others.
        std::optional<QString> failed = move(library, cache, group.folder, group.filenames, targetFolder,
                                             std::numeric_limits<qint64>::max(), group.seen);
        if (failed && !failure)
            failure = failed;
    }
    selection.setIds({});
    return failure;
}

std::optional<Duplication> duplication(const GallerySelection& selection)
{
    if (selection.ids().isEmpty())
        return std::nullopt;
    // Only the folder of the set's first id is duplicated; screens selected in other flows are
    // left out.
    const QString folder = selection.ids().begin()->folder;
    return Duplication{folder, byFolder(selection.ids()).value(folder), selection.seenIn(folder)};
}

std::optional<QString> duplicateSelection(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection)
{
    const std::optional<Duplication> wanted = duplication(selection);
    if (!wanted)
        return std::nullopt;
    const QString& folder = wanted->folder;
    QSet<ScreenID> copies;
    std::optional<QString> failed = attempt(library, cache, {folder}, duplicateFailedText(), [&] {
        const FlowStore::DuplicatedScreens made = library.duplicateScreens(folder, wanted->filenames, wanted->seen);
        followEdits(cache, made.edits);
        for (const QString& name : made.newFilenames)
            copies.insert(ScreenID{folder, name});
    });
    // The library reloads even after a failure; the new selection is the copies made, which is
    // empty if the store call threw.
    library.reload();
    selection.setIds(copies);
    return failed;
}

std::optional<QString> duplicated(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection,
                                  const QString& folder, QFuture<FlowStore::DuplicatedScreens> done)
{
    if (stopped(done))
        return std::nullopt;
    QSet<ScreenID> copies;
    std::optional<QString> failed = attempt(library, cache, {folder}, duplicateFailedText(), [&] {
        const FlowStore::DuplicatedScreens made = done.result();  // throws what the store threw
        followEdits(cache, made.edits);
        for (const QString& name : made.newFilenames)
            copies.insert(ScreenID{folder, name});
    });
    // After a failure `copies` is empty, so the selection ends up empty.
    selection.setIds(copies);
    return failed;
}

std::optional<QString> moved(FlowLibrary& library, ThumbnailCache& cache, const QString& fromFolder,
                             const QString& toFolder, QFuture<ThumbEdits> done)
{
    if (stopped(done))
        return std::nullopt;
    // Both flows lose their thumbnails on failure, since the move touched each one.
    return attempt(library, cache, {fromFolder, toFolder}, moveFailedText(), [&] { followEdits(cache, done.result()); });
}

std::optional<QString> reorder(FlowLibrary& library, ThumbnailCache& cache, const QString& folder,
                               const std::vector<QString>& orderedFilenames, const SeenTarget& seen)
{
    std::optional<QString> failed = attempt(library, cache, {folder}, moveFailedText(), [&] {
        followEdits(cache, library.reorderScreens(folder, orderedFilenames, seen));
    });
    library.reload();
    return failed;
}

std::optional<QString> move(FlowLibrary& library, ThumbnailCache& cache, const QString& fromFolder,
                            const std::vector<QString>& filenames, const QString& toFolder, qint64 atIndex,
                            const SeenTarget& seen)
{
    std::optional<QString> failed = attempt(library, cache, {fromFolder, toFolder}, moveFailedText(), [&] {
        followEdits(cache, library.moveScreens(fromFolder, filenames, toFolder, atIndex, seen));
    });
    // Only a successful move may remove a source flow that the move left empty.
    if (!failed)
        library.deleteFlowIfEmpty(fromFolder);
    library.reload();
    return failed;
}

QFuture<std::optional<QString>> drop(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection,
                                     const QString& targetFolder, int zone)
{
    // Every synchronous outcome is wrapped in a ready future, so callers treat all paths alike.
    const auto answer = [](std::optional<QString> failed) { return QtFuture::makeReadyFuture(std::move(failed)); };
    const std::optional<ScreenID> dragged = selection.dragged();
    if (!dragged) {
        selection.clearDrag();
        return answer(std::nullopt);
    }
    const auto [names, seen] = carried(selection, *dragged);

    std::optional<QString> failed;
    if (dragged->folder == targetFolder) {
        // A flow without a readable record gives an empty order, so `present` is false and the
        // drop only clears the drag.
        const std::optional<FlowMeta> meta = library.meta(targetFolder);
        std::vector<QString> order;
        if (meta) {
            for (const ScreenRef& screen : meta->screens)
                order.push_back(screen.filename);
        }
        const bool present = std::any_of(order.begin(), order.end(), [&](const QString& f) { return names.contains(f); });
        // When none of the carried screens is still in the flow, nothing is written.
        if (!present) {
            selection.clearDrag();
            return answer(std::nullopt);
        }
        const std::vector<QString> wanted = ScreenDrop::reordered(order, names, zone);
        // Dropped where they already were: nothing to write.
        if (wanted != order)
            failed = reorder(library, cache, targetFolder, wanted, seen);
    } else {
        std::vector<QString> moving(names.begin(), names.end());
        std::sort(moving.begin(), moving.end());
        const QString from = dragged->folder;
        // The selection and drag are cleared before the background move starts, because this
        // branch returns before the clearing at the end.
        selection.setIds({});
        selection.clearDrag();
        try {
            return library.moveScreensInBackground(from, moving, targetFolder, zone, seen)
                .done.then(&library, [&library, &cache, from, targetFolder](QFuture<ThumbEdits> done) {
                    return moved(library, cache, from, targetFolder, done);
                });
        } catch (const AppError& e) {
            forgetThumbnails(library, cache, {from, targetFolder});
            return answer(e.text());
        }
    }
    selection.setIds({});
    selection.clearDrag();
    return answer(failed);
}

std::optional<Reordering> reordering(GallerySelection& selection, const std::vector<QString>& shown,
                                     const QString& folder, int zone)
{
    const std::optional<ScreenID> dragged = selection.dragged();
    std::optional<Reordering> out;
    // A reordering is built only for a drag within this folder; the selection and drag are cleared
    // either way.
    if (dragged && dragged->folder == folder) {
        const auto [names, seen] = carried(selection, *dragged);
        const std::vector<QString> wanted = ScreenDrop::reordered(shown, names, zone);
        if (wanted != shown) {
            out.emplace();
            out->seen = seen;
            std::optional<QString> before;
            // E.g. wanted {a, X, Y, b} with X and Y carried gives screens X, Y, then anchor b.
            // Wanted {X, a, Y, b} also ends with anchor b, the screen right after the last carried
            // one.
            for (const QString& name : wanted) {
                if (names.contains(name)) {
                    out->screens.push_back(ScreenID{folder, name});
                    before.reset();
                } else if (!before && !out->screens.empty()) {
                    before = name;
                }
            }
            // The anchor goes last and is flagged, so `reorder` can put the carried screens before
            // it; without an anchor they go to the end.
            if (before) {
                out->screens.push_back(ScreenID{folder, *before});
                out->beforeOne = true;
            }
        }
    }
    selection.setIds({});
    selection.clearDrag();
    return out;
}

std::optional<QString> reorder(FlowLibrary& library, ThumbnailCache& cache, const QString& folder,
                               const Reordering& reordering, const std::vector<std::optional<ScreenID>>& now)
{
    // `now` lines up with `reordering.screens`: the current ids of the carried screens first, then
    // the anchor last when beforeOne is set.
    const size_t carriedCount = reordering.screens.size() - (reordering.beforeOne ? 1 : 0);
    std::vector<QString> moving;
    SeenTarget seen;
    seen.flowId = reordering.seen.flowId;
    for (size_t i = 0; i < carriedCount; ++i) {
        // A carried screen that has gone, or that now sits in another flow, is left out.
        if (!now[i] || now[i]->folder != folder)
            continue;
        moving.push_back(now[i]->filename);
        // A rename keeps the bytes the user chose.
        const auto it = reordering.seen.screens.find(reordering.screens[i].filename);
        if (it != reordering.seen.screens.end())
            seen.screens.emplace(now[i]->filename, it->second);
    }
    if (moving.empty())
        return std::nullopt;
    std::optional<QString> before;
    // The anchor counts only while it is still in this folder; without it the carried screens go
    // to the end.
    if (reordering.beforeOne && now.back() && now.back()->folder == folder)
        before = now.back()->filename;

    const std::optional<FlowMeta> meta = library.meta(folder);
    if (!meta)
        return std::nullopt;
    std::vector<QString> order;
    for (const ScreenRef& screen : meta->screens)
        order.push_back(screen.filename);
    // Names the flow's record no longer lists are dropped before the new order is built.
    std::erase_if(moving, [&](const QString& name) { return std::find(order.begin(), order.end(), name) == order.end(); });
    std::vector<QString> wanted;
    for (const QString& name : order) {
        if (std::find(moving.begin(), moving.end(), name) == moving.end())
            wanted.push_back(name);
    }
    // E.g. order {a, b, c, d}, moving {d}, anchor b: wanted {a, b, c} becomes {a, d, b, c}.
    const auto at = before ? std::find(wanted.begin(), wanted.end(), *before) : wanted.end();
    wanted.insert(at, moving.begin(), moving.end());
    // When the order would stay the same, nothing is written.
    if (wanted == order)
        return std::nullopt;
    return reorder(library, cache, folder, wanted, seen);
}

}  // namespace zembra::GalleryBatch
