#pragma once

#include "gallery/screen_id.h"
#include "storage/seen_target.h"
#include "storage/flow_store.h"
#include "storage/store_cancelled_error.h"
#include "storage/thumb_edits.h"

#include <QFuture>

#include <QString>
#include <optional>
#include <vector>

namespace zembra {

class FlowLibrary;
class GallerySelection;
class ThumbnailCache;

// Screen-file operations started in the library (the selection bar's and drops'), with what
// follows each: thumbnails moved along, an emptied source flow removed, the reload. Each
// returns the text to show when the store failed, none when it worked. After a failure the
// disk holds whatever the store could roll back to, so the cached and sidecar thumbnails of
// every flow involved are dropped rather than moved along edits that never happened.
namespace GalleryBatch {

QString deleteFailedText();
QString moveFailedText();
QString duplicateFailedText();

// The selected screens, flow by flow; the selection ends empty.
std::optional<QString> deleteSelection(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection);
// Appends the selected screens to the target flow (screens already there stay); the selection
// ends empty.
std::optional<QString> moveSelection(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection,
                                     const QString& targetFolder);
// Copies the selected screens of one flow after the last of them; the copies become the
// selection (empty after a failure).
std::optional<QString> duplicateSelection(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection);

// Selected screens of one flow, with what the user saw of them.
struct ChosenScreens {
    QString folder;
    std::vector<QString> filenames;
    SeenTarget seen;
};
using Duplication = ChosenScreens;
// The flow of the selection's first screen and its selected screens, as duplicateSelection
// takes them; none when nothing is selected.
std::optional<Duplication> duplication(const GallerySelection& selection);
// The selected screens flow by flow, as moveSelection moves them into the target (none of
// the target's own).
std::vector<ChosenScreens> moves(const GallerySelection& selection, const QString& targetFolder);

// A background operation the user stopped in time: it changed nothing.
template <class T>
bool stopped(QFuture<T> done)
{
    try {
        done.waitForFinished();
        return done.resultCount() == 0;  // a model gone before it ended
    } catch (const StoreCancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}
// What follows a duplicate the library ran in the background (the library already shows its
// flow as it is): thumbnails follow the store's edits and the copies become the selection;
// after a failure, the flow's thumbnails go and the selection ends empty. A stopped
// duplicate changed nothing, so nothing follows it.
std::optional<QString> duplicated(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection,
                                  const QString& folder, QFuture<FlowStore::DuplicatedScreens> done);
// The same for a move the library ran in the background, without the selection.
std::optional<QString> moved(FlowLibrary& library, ThumbnailCache& cache, const QString& fromFolder,
                             const QString& toFolder, QFuture<ThumbEdits> done);

// The same steps for one store call's result, as a drop makes them.
std::optional<QString> reorder(FlowLibrary& library, ThumbnailCache& cache, const QString& folder,
                               const std::vector<QString>& orderedFilenames, const SeenTarget& seen = {});
std::optional<QString> move(FlowLibrary& library, ThumbnailCache& cache, const QString& fromFolder,
                            const std::vector<QString>& filenames, const QString& toFolder, qint64 atIndex,
                            const SeenTarget& seen = {});

// The screens of the drag under way dropped at `zone` of a flow: reordered in their own flow,
// moved into another in the background. Whatever happens, the drag ends; once the store was
// asked, the selection is emptied too. A drop without a drag, or whose screens are gone,
// changes nothing. The future finishes on the main thread with the failure text, if any.
QFuture<std::optional<QString>> drop(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection,
                                     const QString& targetFolder, int zone);

// A drop in the carried screens' own flow kept until the flow's work under way is done, as the
// user made it on the order the band showed: the carried screens in that order, then the screen
// they went before when there was one.
struct Reordering {
    std::vector<ScreenID> screens;
    bool beforeOne = false;  // the last of `screens` is the one they went before
    SeenTarget seen;
};
// The drag under way dropped at `zone` of its own flow, whose screens the band showed in
// `shown` order; the drag and the selection end. None when it would change nothing.
std::optional<Reordering> reordering(GallerySelection& selection, const std::vector<QString>& shown,
                                     const QString& folder, int zone);
// Applies it to the flow's order as it is now; `now` holds its screens as named now (none for
// one removed meanwhile). Carried screens that went are left out; a screen they went before
// that went puts them at the end.
std::optional<QString> reorder(FlowLibrary& library, ThumbnailCache& cache, const QString& folder,
                               const Reordering& reordering, const std::vector<std::optional<ScreenID>>& now);

// Cached pictures after a store call that worked: those of removed files dropped, the rest
// moved along the renames (the library moves the stored sidecars when it announces the change).
void followEdits(ThumbnailCache& cache, const ThumbEdits& edits);
// After one that failed: every cached and sidecar thumbnail of these flows goes.
void forgetThumbnails(const FlowLibrary& library, ThumbnailCache& cache, const std::vector<QString>& folders);

}  // namespace GalleryBatch

}  // namespace zembra
