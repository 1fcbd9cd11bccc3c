#pragma once

#include "storage/file_identity.h"
#include "storage/thumb_edits.h"

#include <QString>
#include <optional>

namespace zembra {

class FlowLibrary;
struct FlowsOutcome;
class GallerySelection;
class ThumbnailCache;

// What the library's bands do to flows and screens, with what must follow each: thumbnails,
// an emptied flow, the selection and the reload. Each returns the text to show when it
// failed, none when it worked: a failure is never passed over as if it had worked. A change
// the library's next open finishes is told too, by the text of ChangeWillFinishError (shown
// under StoreOutcome::titleFor).
namespace GalleryOperations {

QString renameFailedText();
QString deleteFailedText();
QString nameNotSavedText();
QString screenNotDeletedText();
QString flowNotMovedText();

// Stores the flow's name exactly as typed (the folder keeps its name). Nothing happens, and
// nothing is reported, when the record can't be read.
std::optional<QString> setFlowName(FlowLibrary& library, const QString& folder, const QString& name);
// Moves the flow's folder to the name derived from `flowName`; the selection follows.
std::optional<QString> renameFolder(FlowLibrary& library, GallerySelection& selection, const QString& folder,
                                    const QString& flowName);
// A title and a text to tell.
struct Report {
    QString title;
    QString text;
};
// What to tell of a category renamed to `to`: nothing when every flow moved; else which flows
// didn't move and why, which did, and which the library's next open finishes moving.
std::optional<Report> categoryRenamed(const FlowsOutcome& outcome, const QString& to);
// A flow dropped into `category` before `before` (see FlowLibrary::moveFlow): nothing to tell
// once it is filed there (its place in the order alone goes untold), the text of a move the
// next open finishes, or where the flow stayed and why.
std::optional<QString> moveFlow(FlowLibrary& library, const QString& folder, const std::optional<QString>& before,
                                const QString& category);
// With the record id the user saw, a folder that holds another flow by now is left alone and
// the refusal told.
std::optional<QString> deleteFlow(FlowLibrary& library, GallerySelection& selection, const QString& folder,
                                  const std::optional<QString>& flowId = std::nullopt);
// Stores a screen's display name; an empty text removes it. `seen`: the file's identity when
// the card showed it; another screen under that name by now is left alone and the refusal told.
std::optional<QString> renameScreen(FlowLibrary& library, const QString& folder, const QString& filename,
                                    const QString& name, const std::optional<FileIdentity>& seen = std::nullopt);
// `seen`: the file's identity when the card showed it; another screen under that name by now
// is left alone and the refusal told.
std::optional<QString> deleteScreen(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection,
                                    const QString& folder, const QString& filename,
                                    const std::optional<FileIdentity>& seen = std::nullopt);
// The steps after a screen-file operation, in order: cached pictures of removed files dropped,
// cache and sidecars moved along the renames, the selection following, `emptied` removed when
// it has no screens left (after a move or a delete), and the reload.
void applyScreenEdits(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection,
                      const ThumbEdits& edits, const std::optional<QString>& emptied);

}  // namespace GalleryOperations

}  // namespace zembra
