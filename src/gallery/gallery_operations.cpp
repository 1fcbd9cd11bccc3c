/*
 * Carries out flow and screen edits on FlowLibrary and turns each result into an optional text to
 * show: none when the store reports done, otherwise the store's own text or a fixed fallback. The
 * anonymous helpers choose that text: told reads a StoreOutcome, and failure names a clip still
 * being saved for operations that only report success or failure. Folder renames and flow
 * deletions move the selection along with the folder. Screen deletions finish through
 * applyScreenEdits, which runs only after the library's edit has succeeded, so the cache,
 * selection and reload work from the new files.
 */
#include "gallery/gallery_operations.h"

#include "gallery/gallery_batch.h"
#include "gallery/gallery_selection.h"
#include "library/flow_busy_error.h"
#include "library/flow_library.h"
#include "library/flows_outcome.h"
#include "storage/stale_target_error.h"
#include "storage/thumbnail_cache.h"

namespace zembra::GalleryOperations {
namespace {

// The library's flow operations that only say whether they worked; a clip bake is the one
// cause they can name.
QString failure(const FlowLibrary& library, const QString& folder, const QString& otherwise)
{
    // Asked only after the operation failed; a clip still being saved is the one cause named, and
    // anything else gets `otherwise`.
    if (library.isSavingClip(folder))
        return FlowBusyError(FlowBusyError::Kind::clipBeingSaved, folder).text();
    return otherwise;
}

// What to tell of an operation that says what the store found: nothing when it was done; why
// it failed; or that it was made and will be finished.
std::optional<QString> told(const StoreOutcome& outcome, const QString& otherwise)
{
    if (outcome.kind() == StoreOutcome::Kind::done)
        return std::nullopt;
    // An outcome that is not done but carries no text of its own gets the caller's fallback.
    return outcome.text().isEmpty() ? otherwise : outcome.text();
}

std::optional<QString> idOf(const FlowLibrary& library, const QString& folder)
{
    for (const FlowSummary& flow : library.summaries()) {
        if (flow.folderName == folder)
            return flow.id;
    }
    return std::nullopt;
}

}  // namespace

QString renameFailedText() { return QStringLiteral("Couldn't rename this flow's folder."); }
QString deleteFailedText() { return QStringLiteral("Couldn't delete this flow."); }
QString nameNotSavedText() { return QStringLiteral("Couldn't save the name."); }
QString screenNotDeletedText() { return QStringLiteral("Couldn't delete this screen."); }
QString flowNotMovedText() { return QStringLiteral("Couldn't move this flow."); }

std::optional<QString> setFlowName(FlowLibrary& library, const QString& folder, const QString& name)
{
    std::optional<FlowMeta> meta = library.meta(folder);
    if (!meta)
        return std::nullopt;
    meta->name = name;
    return told(library.save(*meta, folder), nameNotSavedText());
}

std::optional<QString> renameFolder(FlowLibrary& library, GallerySelection& selection, const QString& folder,
                                    const QString& flowName)
{
    // The id is read before the rename because afterwards the old folder name no longer finds the
    // flow; it is how the selection is moved to the flow's new folder.
    const std::optional<QString> id = idOf(library, folder);
    const StoreOutcome outcome = library.renameFolder(folder, flowName);
    // An outcome that doesn't stand is reported, with the clip-busy text when that applies, and
    // the selection stays on the old folder.
    if (!outcome.stands())
        return told(outcome, failure(library, folder, renameFailedText()));
    if (id) {
        for (const FlowSummary& flow : library.summaries()) {
            if (flow.id == *id) {
                selection.followFolder(folder, flow.folderName);
                break;
            }
        }
    }
    // Also reached for a rename that stands but will be finished later, so that its text is still
    // returned.
    return told(outcome, renameFailedText());
}

std::optional<Report> categoryRenamed(const FlowsOutcome& outcome, const QString& to)
{
    using Kind = StoreOutcome::Kind;
    const QStringList failed = outcome.names(Kind::failed);
    const QStringList finishing = outcome.names(Kind::willFinish);
    if (failed.isEmpty() && finishing.isEmpty())
        return std::nullopt;
    const QString name = to.trimmed();
    const QString later = finishing.isEmpty()
        ? QString()
        : QStringLiteral("Moving %1 to “%2” will be finished the next time the library opens.")
              .arg(FlowsOutcome::quoted(finishing), name);
    // Only moves waiting to be finished: the title says the change stands, and the text names
    // those flows.
    if (failed.isEmpty())
        return Report{StoreOutcome::standsTitle(), later};
    QStringList parts{QStringLiteral("Not moved to “%1”: %2.").arg(name, FlowsOutcome::quoted(failed)),
                      outcome.firstFailure()};
    // Flows whose move will be finished later count as moved in this summary.
    const QStringList moved = outcome.names(Kind::done) + finishing;
    if (!moved.isEmpty())
        parts << QStringLiteral("Moved: %1.").arg(FlowsOutcome::quoted(moved));
    if (!later.isEmpty())
        parts << later;
    // Drops empty parts, such as an empty first failure, so the join leaves no doubled spaces.
    parts.removeAll(QString());
    // The title depends on the count: no flow moved means the rename failed outright; two done and
    // one failed, for example, gives the partial title.
    return Report{moved.isEmpty() ? QStringLiteral("The category couldn't be renamed.")
                                  : QStringLiteral("The category was renamed for some of its flows only."),
                  parts.join(QLatin1Char(' '))};
}

std::optional<QString> moveFlow(FlowLibrary& library, const QString& folder, const std::optional<QString>& before,
                                const QString& category)
{
    return told(library.moveFlow(folder, before, category), flowNotMovedText());
}

std::optional<QString> deleteFlow(FlowLibrary& library, GallerySelection& selection, const QString& folder,
                                  const std::optional<QString>& flowId)
{
    SeenTarget seen;
    seen.flowId = flowId;
    StoreOutcome outcome;
    try {
        outcome = library.deleteFlow(folder, seen);
    } catch (const StaleTargetError& e) {
        library.reload();
        return e.text();
    }
    // The selection follows the folder to an empty name only when the delete stands.
    if (outcome.stands())
        selection.followFolder(folder, QString());
    return told(outcome, deleteFailedText());
}

std::optional<QString> renameScreen(FlowLibrary& library, const QString& folder, const QString& filename,
                                    const QString& name, const std::optional<FileIdentity>& seen)
{
    SeenTarget target;
    if (seen)
        target.screens.emplace(filename, *seen);
    try {
        // An empty name is passed as nullopt; a false return gives the clip-busy text or the name
        // fallback.
        if (!library.renameScreen(folder, filename, name.isEmpty() ? std::nullopt : std::optional<QString>(name),
                                  target))
            return failure(library, folder, nameNotSavedText());
    } catch (const StaleTargetError& e) {
        return e.text();
    }
    return std::nullopt;
}

std::optional<QString> deleteScreen(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection,
                                    const QString& folder, const QString& filename,
                                    const std::optional<FileIdentity>& seen)
{
    ThumbEdits edits;
    SeenTarget target;
    if (seen)
        target.screens.emplace(filename, *seen);
    try {
        edits = library.deleteScreens(folder, {filename}, target);
    } catch (const AppError& e) {
        library.reload();
        return e.text();
    } catch (const std::exception&) {
        library.reload();
        return screenNotDeletedText();
    }
    // The folder is passed as `emptied`, so a flow whose last screen was deleted is removed as
    // well.
    applyScreenEdits(library, cache, selection, edits, folder);
    return std::nullopt;
}

void applyScreenEdits(FlowLibrary& library, ThumbnailCache& cache, GallerySelection& selection,
                      const ThumbEdits& edits, const std::optional<QString>& emptied)
{
    // The cache is moved first and the selection second, both from the same edits; the emptied
    // flow is deleted before the single reload at the end.
    GalleryBatch::followEdits(cache, edits);
    selection.follow(edits, library.store().root());
    if (emptied)
        library.deleteFlowIfEmpty(*emptied);
    library.reload();
}

}  // namespace zembra::GalleryOperations
