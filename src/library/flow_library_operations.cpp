/*
 * Gathers the library's writes to flows and screens: saving, renaming, moving and deleting one
 * flow, the same work over all flows of a category or an application, screen-file operations, and
 * reads of one screen's records. Most writes first settle the flow's queued background writes in
 * writes_ and refuse when a clip bake is writing into an affected folder. They then call the
 * store, reload, and announce a LibraryChange that other windows follow. Failures come back as
 * StoreOutcome values, which tell a change that stands (finished at the next open) from one that
 * failed. Background forms post to writes_ under each flow's record key, so they run after that
 * flow's earlier writes and report back on the library's thread.
 */
#include "export/figma_export.h"
#include "models/media_counts.h"
#include "library/flow_busy_error.h"
#include "library/flow_library.h"
#include "library/library_grouping.h"
#include "library/pending_index_view.h"
#include "library/store_outcome.h"
#include "ocr/ocr_sidecar.h"
#include "platform/file_system.h"
#include "storage/folder_name.h"
#include "storage/stale_target_error.h"
#include "storage/store_journal.h"
#include "storage/store_cancelled_error.h"
#include "storage/thumbnail_store.h"
#include "json/json_coding.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace zembra {
namespace {

// Swallows any std::exception and returns false. It is used where a step's failure only needs a
// yes or no, or no answer at all.
template <class Step>
bool attempt(Step&& step)
{
    try {
        step();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Prefers an AppError's own text; any other exception gives its what() read as UTF-8.
QString describe(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->text();
    return QString::fromUtf8(e.what());
}

// Runs one deletion, logging its failure. One whose flow left the index stands, also when the
// next open has to finish it.
template <class Step>
StoreOutcome deleteLogged(const QString& folderName, Step&& step)
{
    // Success returns a default outcome. A StaleTargetError passes through unchanged; any other
    // failure becomes its StoreOutcome and is logged only when it does not stand.
    try {
        step();
        return {};
    } catch (const StaleTargetError&) {
        throw;  // a refusal for the caller to tell, not a failure
    } catch (const std::exception& e) {
        const StoreOutcome outcome = StoreOutcome::of(std::current_exception());
        if (!outcome.stands())
            qWarning().noquote() << QStringLiteral("Flow deletion failed for %1: %2").arg(folderName, describe(e));
        return outcome;
    }
}

// The record as the store reads it; absent for any failure, an unsafe folder name included.
std::optional<FlowMeta> readQuietly(const FlowStore& store, const QString& folderName)
{
    // readMetaIfReadable's own empty result passes through; any throw also becomes empty.
    try {
        return store.readMetaIfReadable(folderName);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The pointer points into the caller's `meta`, so that optional must outlive it.
const ScreenRef* findScreen(const std::optional<FlowMeta>& meta, const QString& filename)
{
    if (!meta)
        return nullptr;
    const auto it = std::find_if(meta->screens.begin(), meta->screens.end(),
                                 [&](const ScreenRef& s) { return s.filename == filename; });
    return it == meta->screens.end() ? nullptr : &*it;
}

// Writing the record moves the folder when the flow's application or category changed.
bool movesFolder(const FlowMeta& meta, const QString& folderName)
{
    // Compares the parent folder that the record's application and category map to with the parent
    // of the folder the flow lies in now.
    return FlowStore::relativeParent(meta.application, meta.categoryL1) != FolderName::parent(folderName);
}

QString figmaZipPath(const FlowStore& store, const QString& folderName, const QString& flowName)
{
    // Only the name is set, since that is what archiveFileName is given here. filePath may throw
    // for an unsafe folder name, and every caller catches that.
    FlowMeta named;
    named.name = flowName;
    return store.filePath(folderName, FigmaExport::archiveFileName(named));
}

// A flow's record was written, and its folder moved when `to` differs.
LibraryChange movedOrChanged(const QString& from, const QString& to)
{
    // A rename or re-filing is told as a move from `from` to `to`, so windows can follow the
    // folder. Otherwise it is told as a change to that one flow.
    LibraryChange change;
    if (from != to)
        change.folderMoves.emplace_back(from, to);
    else
        change.flows.push_back(from);
    return change;
}

}  // namespace

// ---- forwarding operations ----

QString FlowLibrary::followPendingInstall(const QString& folderName) const
{
    // A copy listed where it lies must not be moved or removed from under the change that puts
    // it in place: that change is finished first, and the flow is then where it put it.
    const std::optional<QString> destination = PendingIndexView::destination(store(), folderName);
    // Nothing is pending for this folder, so it stays where it was shown.
    if (!destination)
        return folderName;
    // Finishes the pending change for that destination only. The destination is returned only if
    // its folder now exists; otherwise the shown name stands.
    JournalRun::recover(store(), {*destination});
    return FileSystem::isDirectory(store().folderPath(*destination)) ? *destination : folderName;
}

bool FlowLibrary::saveComments(const QString& folderName, const QString& filename,
                               const std::vector<ScreenComment>& comments, const SeenTarget& seen)
{
    // A stale target reloads and rethrows for the caller to tell. Other failures return false
    // after a reload, with no announcement.
    bool ok = false;
    try {
        store().setComments(folderName, filename, comments, seen);
        ok = true;
    } catch (const StaleTargetError&) {
        reload();
        throw;
    } catch (const std::exception&) {
    }
    reload();
    if (ok)
        announce(LibraryChange{.flows = {folderName}});
    return ok;
}

bool FlowLibrary::saveTextLines(const RecognisedText& text, const QString& folderName, const QString& filename)
{
    // Writes through the store only: no reload or announcement follows.
    return store().saveTextLines(text, folderName, filename);
}

StoreOutcome FlowLibrary::deleteFlow(const QString& folderName, const SeenTarget& seen)
{
    // Queued writes finish first, so the deletion does not race a background save of the same
    // flow.
    settle(folderName);
    StoreOutcome outcome;
    try {
        outcome = deleteLogged(folderName, [&] {
            // Resolved inside the logged step, so a failing recovery is logged and returned as an
            // outcome. The bake check applies to the folder that is actually deleted.
            const QString deleted = followPendingInstall(folderName);
            requireNoClipBeingSaved(deleted);
            store().deleteFlow(deleted, seen);
        });
    } catch (const StaleTargetError&) {
        reload();
        throw;
    }
    reload();
    // The announcement uses the name the caller showed, not the followed one.
    if (outcome.stands())
        announce(LibraryChange{.deletedFolders = {folderName}});
    return outcome;
}

StoreOutcome FlowLibrary::save(const FlowMeta& meta, const QString& shownFolder)
{
    // `moved` starts equal to the folder so that an early failure leaves both names alike. They
    // are only read when the outcome is done.
    settle(shownFolder);
    QString folderName = shownFolder;
    QString moved = folderName;
    StoreOutcome outcome;
    try {
        folderName = followPendingInstall(shownFolder);
        moved = folderName;
        // A plain record write may go on while a clip bakes; only a write that moves the folder is
        // refused.
        if (movesFolder(meta, folderName))
            requireNoClipBeingSaved(folderName);
        moved = store().updateFlow(meta, folderName);
    } catch (const std::exception&) {
        outcome = StoreOutcome::of(std::current_exception());
    }
    // A re-filing that stands has moved the folder, though the index may still name the old
    // one until the next open: the reload shows it where it is, and the other windows follow
    // the whole library.
    reload();
    // Done: the move or change is announced precisely. Standing but not done: the whole library is
    // announced. Failed: nothing is announced.
    if (outcome.kind() == StoreOutcome::Kind::done)
        announce(movedOrChanged(shownFolder, moved));
    else if (outcome.stands())
        announce(LibraryChange{});
    return outcome;
}

// The read-modify-write of the record runs in the flow's write queue, after that flow's earlier
// background writes, so no queued write overwrites the name. An empty seenId skips the id check.
QFuture<StoreOutcome> FlowLibrary::saveFlowName(const QString& folderName, const QString& name,
                                                const QString& seenId)
{
    const FlowStore s = store();
    auto written = std::make_shared<std::optional<FlowSummary>>();
    auto outcome = std::make_shared<StoreOutcome>();
    return writes_
        .post(s.recordKey(folderName),
              [s, folderName, name, seenId, written, outcome] {
                  FlowMeta meta;
                  try {
                      meta = s.readMeta(folderName);
                      // Another window may have given this folder to another flow meanwhile.
                      if (!seenId.isEmpty() && meta.id != seenId)
                          throw StaleTargetError(StaleTargetError::Kind::flowChanged, StaleTargetError::Action::saved);
                      meta.name = name;
                      s.updateFlow(meta, folderName);
                  } catch (const std::exception& e) {
                      *outcome = StoreOutcome::of(std::current_exception());
                      // A failure that does not stand leaves `written` empty, so the continuation
                      // returns the outcome without touching the caches.
                      if (!outcome->stands()) {
                          qWarning().noquote()
                              << QStringLiteral("Flow name not saved for %1: %2").arg(folderName, describe(e));
                          return;
                      }
                  }
                  // Also when the index follows only at the next open: the record holds the name.
                  *written = FlowStore::summary(meta, folderName);
              })
        .then(this, [this, folderName, written, outcome]() -> StoreOutcome {
            // The continuation patches metaCache_ and the listed summary in place instead of
            // reloading. flowSummaryChanged is emitted only when the listed name differs, but the
            // announcement goes out whenever the record was written.
            if (!*written)
                return *outcome;
            if (const auto cached = metaCache_.find(folderName); cached != metaCache_.end())
                cached->second.name = (*written)->name;
            const auto it = std::find_if(summaries_.begin(), summaries_.end(),
                                         [&](const FlowSummary& s) { return s.folderName == folderName; });
            if (it != summaries_.end() && it->name != (*written)->name) {
                it->name = (*written)->name;
                Q_EMIT flowSummaryChanged(folderName);
            }
            announce(LibraryChange{.flows = {folderName}});
            return *outcome;
        });
}

StoreOutcome FlowLibrary::renameFolder(const QString& folderName, const QString& newName)
{
    settle(folderName);
    QString moved = folderName;
    StoreOutcome outcome;
    try {
        // Renaming always moves the folder, so it is refused unconditionally while a clip bakes in
        // it.
        requireNoClipBeingSaved(folderName);
        moved = store().renameFlow(folderName, newName);
    } catch (const std::exception&) {
        outcome = StoreOutcome::of(std::current_exception());
    }
    reload();
    if (outcome.kind() == StoreOutcome::Kind::done)
        announce(movedOrChanged(folderName, moved));
    else if (outcome.stands())
        announce(LibraryChange{});
    return outcome;
}

bool FlowLibrary::setFigmaFileURL(const QString& folderName, const std::optional<QString>& url)
{
    // Reloads on failure too; only a success is announced.
    const bool ok = attempt([&] { store().setFigmaFileURL(folderName, url); });
    reload();
    if (ok)
        announce(LibraryChange{.flows = {folderName}});
    return ok;
}

bool FlowLibrary::removePendingDelete(const QString& folderName, const QString& id)
{
    // Record-only writes with no reload or announcement; the caller learns only whether the store
    // threw.
    return attempt([&] { store().removePendingDelete(folderName, id); });
}

bool FlowLibrary::removeCommentLocally(const QString& folderName, const QString& filename, const QString& commentId)
{
    return attempt([&] { store().removeCommentLocally(folderName, filename, commentId); });
}

bool FlowLibrary::saveFigmaThreads(const QString& folderName,
                                   const std::map<QString, std::vector<FigmaThread>>& threadsByScreen, Date pulledAt)
{
    return attempt([&] { store().saveFigmaThreads(folderName, threadsByScreen, pulledAt); });
}

bool FlowLibrary::moveCategory(const QString& name, const std::optional<QString>& before)
{
    // Reloads and announces the whole library even when the move failed.
    const bool ok = attempt([&] { store().moveCategory(name, before); });
    reload();
    announce(LibraryChange{});
    return ok;
}

bool FlowLibrary::deleteFlowIfEmpty(const QString& folderName)
{
    settle(folderName);
    try {
        // True means nothing threw, whether or not the flow was empty and deleted. Only an actual
        // deletion is announced.
        if (store().deleteFlowIfEmpty(folderName))
            announce(LibraryChange{.deletedFolders = {folderName}});
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Flow deletion failed for %1: %2").arg(folderName, describe(e));
        return false;
    }
}

// ---- operations over several flows ----

FlowsOutcome FlowLibrary::renameCategory(const QString& application, const QString& from, const QString& to)
{
    // For example, "  Onboarding " becomes "Onboarding". An empty name or the same name again
    // writes nothing and returns an empty outcome.
    const QString name = to.trimmed();
    if (name.isEmpty() || name == from)
        return {};
    // The flows are taken as listed at the call, before any refile.
    const std::vector<FlowSummary> flows = summaries_;
    const FlowStore s = store();
    // Only the category's place in the order: should it fail, the flows still move, and the
    // new name takes a place of its own.
    attempt([&] { s.renameCategoryInIndex(from, name); });

    const QString sans = LibraryGrouping::sansApplication();
    const QString none = LibraryGrouping::uncategorized();
    FlowsOutcome outcome;
    LibraryChange change;
    for (const FlowSummary& summary : flows) {
        // A flow with no application or no category compares as the grouping's placeholder names.
        // Renaming the uncategorized group therefore matches flows with no category at all.
        if (summary.application.value_or(sans) != application || summary.categoryL1.value_or(none) != from)
            continue;
        StoreOutcome one;
        try {
            const QString moved = refile(s, summary.folderName, name);
            if (moved != summary.folderName)
                change.folderMoves.emplace_back(summary.folderName, moved);
        } catch (const std::exception&) {
            one = StoreOutcome::of(std::current_exception());
        }
        // Every matching flow gets an entry, with a default outcome when its refile succeeded.
        outcome.flows.push_back({summary.name, summary.folderName, one});
    }
    reload();
    // A flow whose move the next open finishes is shown where it lies: the other windows follow
    // the whole library.
    announce(outcome.count(StoreOutcome::Kind::willFinish) > 0 ? LibraryChange{} : change);
    return outcome;
}

QString FlowLibrary::refile(const FlowStore& store, const QString& folderName,
                           const std::optional<QString>& category) const
{
    // Settles first so the record read below is the latest written.
    settle(folderName);
    std::optional<FlowMeta> meta = readQuietly(store, folderName);
    if (!meta)
        throw StaleTargetError(StaleTargetError::Kind::recordMissing, StaleTargetError::Action::moved);
    // The same category writes nothing and returns the folder unchanged.
    if (meta->categoryL1 == category)
        return folderName;
    meta->categoryL1 = category;
    if (movesFolder(*meta, folderName))
        requireNoClipBeingSaved(folderName);
    // Returns the folder the flow lies in after the write, which differs when the category change
    // moved it.
    return store.updateFlow(*meta, folderName);
}

StoreOutcome FlowLibrary::moveFlow(const QString& folderName, const std::optional<QString>& before,
                                   const std::optional<QString>& category)
{
    const FlowStore s = store();
    QString folder = folderName;
    StoreOutcome outcome;
    if (category) {
        try {
            // The uncategorized placeholder name is stored as no category at all.
            folder = refile(s, folderName,
                            *category == LibraryGrouping::uncategorized() ? std::nullopt : category);
        } catch (const std::exception&) {
            outcome = StoreOutcome::of(std::current_exception());
        }
    }
    // Only the order: the reload shows the flow where the index has it.
    attempt([&] { s.moveIndexedFlow(folder, before); });
    reload();
    // A move the next open finishes shows the flow where it lies: the other windows follow the
    // whole library.
    LibraryChange change = outcome.kind() == StoreOutcome::Kind::willFinish ? LibraryChange{}
                                                                             : movedOrChanged(folderName, folder);
    // Marks the change as touching the listing order as well as any move.
    change.relisted = true;
    announce(std::move(change));
    return outcome;
}

namespace {

std::vector<QString> folderNames(const std::vector<FlowSummary>& flows)
{
    std::vector<QString> names;
    for (const FlowSummary& flow : flows)
        names.push_back(flow.folderName);
    return names;
}

}  // namespace

std::vector<FlowSummary> FlowLibrary::flowsOf(const QString& application) const
{
    const QString sans = LibraryGrouping::sansApplication();
    std::vector<FlowSummary> out;
    for (const FlowSummary& summary : summaries_) {
        // A flow with no application belongs to the placeholder application's group.
        if (summary.application.value_or(sans) == application)
            out.push_back(summary);
    }
    return out;
}

std::set<QString> FlowLibrary::savingClipOf(const std::vector<QString>& folders) const
{
    std::set<QString> busy;
    for (const QString& folder : folders) {
        // Reads bakes_, so it runs on the library's thread; background deletions get this set
        // computed beforehand.
        if (isSavingClip(folder))
            busy.insert(folder);
    }
    return busy;
}

FlowsOutcome FlowLibrary::deleteFolders(const FlowStore& store, const std::vector<FlowSummary>& flows,
                                        const std::set<QString>& savingClip, const Progress& progress)
{
    FlowsOutcome outcome;
    const auto total = static_cast<qint64>(flows.size());
    for (const FlowSummary& flow : flows) {
        // Reports the count of flows handled before each one, then (total, total) at the end.
        if (progress)
            progress(qint64(outcome.flows.size()), total);
        const StoreOutcome one = deleteLogged(flow.folderName, [&] {
            // A flow whose clip is baking fails with FlowBusyError inside the logged step. It
            // becomes that flow's outcome, and the loop goes on.
            if (savingClip.count(flow.folderName))
                throw FlowBusyError(FlowBusyError::Kind::clipBeingSaved, flow.folderName);
            store.deleteFlow(flow.folderName);
        });
        outcome.flows.push_back({flow.name, flow.folderName, one});
    }
    if (progress)
        progress(total, total);
    return outcome;
}

FlowsOutcome FlowLibrary::deleteApplication(const QString& application)
{
    const std::vector<FlowSummary> doomed = flowsOf(application);
    FlowsOutcome outcome = deleteFolders(store(), doomed, savingClipOf(folderNames(doomed)), {});
    reload();
    announce(LibraryChange{.deletedFolders = folderNames(doomed)});
    return outcome;
}

QFuture<FlowsOutcome> FlowLibrary::deleteApplicationInBackground(const QString& application, Progress progress)
{
    // Both lists are computed on the calling thread, since flowsOf reads summaries_ and
    // savingClipOf reads bakes_.
    std::vector<FlowSummary> doomed = flowsOf(application);
    std::set<QString> savingClip = savingClipOf(folderNames(doomed));
    return QtConcurrent::run([s = store(), doomed, savingClip = std::move(savingClip), progress] {
               return deleteFolders(s, doomed, savingClip, progress);
           })
        .then(this, [this, doomed](FlowsOutcome outcome) {
            reload();
            announce(LibraryChange{.deletedFolders = folderNames(doomed)});
            return outcome;
        });
}

QString FlowLibrary::createEmptyFlow(const std::optional<QString>& application, const QString& name,
                                     const std::optional<QString>& categoryL1)
{
    // Any failure of the store propagates to the caller before the reload.
    const FlowSummary created = store().createEmptyFlow(application, name, categoryL1, Date::now());
    reload();
    announce(LibraryChange{.flows = {created.folderName}});
    return created.folderName;
}

// ---- screen files ----

namespace {

// The store of the screen-file operations, with the file operations tests replace.
FlowStore screenFileStore(const FlowLibrary& library)
{
    FlowStore store = library.store();
    if (library.adjustEditingStore)
        library.adjustEditingStore(store);
    return store;
}

}  // namespace

ThumbEdits FlowLibrary::deleteScreens(const QString& folderName, const std::vector<QString>& filenames,
                                      const SeenTarget& seen)
{
    // The bake check comes before settling, so a refused call never waits on the write queue.
    requireNoClipBeingSaved(folderName);
    settle(folderName);
    ThumbEdits edits = screenFileStore(*this).deleteScreens(folderName, filenames, seen);
    // Stored thumbnails follow the renames and removals before windows hear of them.
    ThumbnailStore::apply(edits);
    announce(LibraryChange{.screens = edits, .flows = {folderName}});
    return edits;
}

ThumbEdits FlowLibrary::reorderScreens(const QString& folderName, const std::vector<QString>& orderedFilenames,
                                       const SeenTarget& seen)
{
    requireNoClipBeingSaved(folderName);
    settle(folderName);
    ThumbEdits edits = screenFileStore(*this).reorderScreens(folderName, orderedFilenames, seen);
    ThumbnailStore::apply(edits);
    announce(LibraryChange{.screens = edits, .flows = {folderName}});
    return edits;
}

ThumbEdits FlowLibrary::moveScreens(const QString& fromFolder, const std::vector<QString>& filenames,
                                    const QString& toFolder, qint64 atIndex, const SeenTarget& seen)
{
    // Both flows are checked and settled, since files leave one folder and enter the other.
    requireNoClipBeingSaved(fromFolder);
    requireNoClipBeingSaved(toFolder);
    settle(fromFolder);
    settle(toFolder);
    ThumbEdits edits = screenFileStore(*this).moveScreens(fromFolder, filenames, toFolder, atIndex, seen);
    ThumbnailStore::apply(edits);
    announce(LibraryChange{.screens = edits, .flows = {fromFolder, toFolder}});
    return edits;
}

FlowStore::DuplicatedScreens FlowLibrary::duplicateScreens(const QString& folderName,
                                                           const std::vector<QString>& filenames,
                                                           const SeenTarget& seen)
{
    requireNoClipBeingSaved(folderName);
    settle(folderName);
    FlowStore::DuplicatedScreens made = screenFileStore(*this).duplicateScreens(folderName, filenames, seen);
    ThumbnailStore::apply(made.edits);
    announce(LibraryChange{.screens = made.edits, .flows = {folderName}});
    return made;
}

namespace {

// How far a background screen-file operation got: bytes copied, or files moved.
struct WorkProgress {
    // The total starts at 1 so that progress computed before the operation sets its real total
    // never divides by zero.
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{1};
};

// What a screen-file operation did to the screens' files, as the feed tells it.
const ThumbEdits& editsOf(const ThumbEdits& edits) { return edits; }
// These overloads let the background runner take the thumbnail edits from either result type.
const ThumbEdits& editsOf(const FlowStore::DuplicatedScreens& made) { return made.edits; }

// The bytes of the screens' files and originals.
qint64 bytesOf(const FlowStore& store, const QString& folderName, const std::vector<QString>& filenames)
{
    // Counts each screen's file and its kept original. A missing file adds 0, and a name the store
    // refuses is skipped. For example, two screens of 1 MB, each with a 1 MB original, total 4 MB.
    qint64 total = 0;
    for (const QString& name : filenames) {
        for (const QString& file : {name, FlowStore::originalFilename(name)}) {
            try {
                total += QFileInfo(store.filePath(folderName, file)).size();
            } catch (const std::exception&) {
            }
        }
    }
    return total;
}

}  // namespace

template <class Result, class Operation>
ScreenFilesWork<Result> FlowLibrary::screenFilesInBackground(const std::vector<QString>& folders, Operation operation)
{
    auto promise = std::make_shared<QPromise<Result>>();
    ScreenFilesWork<Result> work;
    work.done = promise->future();
    promise->start();
    // Progress runs in thousandths: done × 1000 / total, capped at 1000. For example, 1,000,000 of
    // 4,000,000 bytes gives 250.
    promise->setProgressRange(0, 1000);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    work.cancel = [stop] { stop->store(true); };
    auto progress = std::make_shared<WorkProgress>();
    const auto advance = [promise, progress](qint64 step) {
        const qint64 done = progress->done += step;
        promise->setProgressValue(int(std::min<qint64>(1000, done * 1000 / std::max<qint64>(1, progress->total))));
    };
    // Copies go chunk by chunk and moves file by file, each telling the progress and the copies
    // asking whether to go on; tests' replacements of the store's operations come after it.
    FlowStore s = store();
    // The copy callback adds each chunk's bytes and returns false once a cancel was asked, which
    // stops the copy.
    s.fileCopier = [advance, stop](const QString& from, const QString& to) {
        FileSystem::copyFile(from, to, [&](qint64 bytes) {
            advance(bytes);
            return !stop->load();
        });
    };
    // Wraps the mover that was set before, captured by value, so the real move still happens
    // before each step of 1.
    s.fileMover = [advance, move = s.fileMover](const QString& from, const QString& to) {
        move(from, to);
        advance(1);
    };
    s.cancelled = [stop] { return stop->load(); };
    // Applied after the progress wrappers, so tests' replacements win over them.
    if (adjustEditingStore)
        adjustEditingStore(s);
    std::vector<QString> keys;
    for (const QString& folder : folders)
        keys.push_back(s.recordKey(folder));
    const QPointer<FlowLibrary> self(this);
    // Posting under every folder's key makes the operation wait for queued writes of both flows in
    // a move.
    writes_.post(keys, [s, folders, operation, promise, progress, stop, self] {
        std::optional<Result> made;
        std::exception_ptr failed;
        std::vector<QString> emptied;
        try {
            // A cancel that arrived while waiting in the queue fails the operation before it
            // starts.
            if (stop->load())
                throw StoreCancelledError();
            made = operation(s, progress->total, emptied);
            // Stored thumbnails move with the files, before any window is told and starts making
            // thumbnails of the new names: moved afterwards, they would land on other screens.
            ThumbnailStore::apply(editsOf(*made));
        } catch (...) {
            // A stopped copy fails inside the store, which puts back what it did.
            failed = stop->load() ? std::make_exception_ptr(StoreCancelledError()) : std::current_exception();
        }
        // The flows as they are now, worked or not, for the model to show them alone.
        std::vector<std::pair<QString, std::optional<FlowMeta>>> records;
        // Records are read on the worker after the operation, skipping folders it deleted as
        // empty, so the main thread gets them without touching the disk.
        for (const QString& folder : folders) {
            if (std::find(emptied.begin(), emptied.end(), folder) == emptied.end())
                records.emplace_back(folder, readQuietly(s, folder));
        }
        // The reply runs in the library's thread context. Whatever happens to the library, the
        // promise is finished on every path inside it.
        QMetaObject::invokeMethod(self, [self, folders, made, failed, emptied, records, promise] {
            if (self) {
                LibraryChange change;
                if (made)
                    change.screens = editsOf(*made);
                change.flows = folders;
                change.deletedFolders = emptied;
                // The caches are brought up to date before the announcement, so windows that react
                // read current summaries.
                self->followFlows(records, !emptied.empty());
                if (made)
                    self->announce(std::move(change));
            }
            if (made)
                promise->addResult(*made);
            else
                promise->setException(failed);
            promise->finish();
        });
    });
    return work;
}

ScreenFilesWork<FlowStore::DuplicatedScreens> FlowLibrary::duplicateScreensInBackground(
    const QString& folderName, const std::vector<QString>& filenames, const SeenTarget& seen)
{
    requireNoClipBeingSaved(folderName);
    return screenFilesInBackground<FlowStore::DuplicatedScreens>(
        {folderName}, [folderName, filenames, seen](const FlowStore& s, std::atomic<qint64>& total, std::vector<QString>&) {
            // The byte total is set from inside the queued step, so it measures the files as they
            // are when the work starts.
            total = std::max<qint64>(1, bytesOf(s, folderName, filenames));
            return s.duplicateScreens(folderName, filenames, seen);
        });
}

ScreenFilesWork<ThumbEdits> FlowLibrary::moveScreensInBackground(const QString& fromFolder,
                                                                 const std::vector<QString>& filenames,
                                                                 const QString& toFolder, qint64 atIndex,
                                                                 const SeenTarget& seen)
{
    requireNoClipBeingSaved(fromFolder);
    requireNoClipBeingSaved(toFolder);
    return screenFilesInBackground<ThumbEdits>(
        {fromFolder, toFolder},
        [fromFolder, filenames, toFolder, atIndex, seen](const FlowStore& s, std::atomic<qint64>& total,
                                                         std::vector<QString>& emptied) {
            // Each screen's file and original, then the renumbering's renames.
            total = std::max<qint64>(1, 2 * qint64(filenames.size()));
            ThumbEdits edits = s.moveScreens(fromFolder, filenames, toFolder, atIndex, seen);
            try {
                // The emptied source is deleted only when the move changed something. A failed
                // deletion is logged and does not fail the move.
                if (!edits.renames.empty() || !edits.removals.empty()) {
                    if (s.deleteFlowIfEmpty(fromFolder))
                        emptied.push_back(fromFolder);
                }
            } catch (const std::exception& e) {
                qWarning().noquote() << QStringLiteral("Flow deletion failed for %1: %2").arg(fromFolder, describe(e));
            }
            return edits;
        });
}

void FlowLibrary::followFlows(const std::vector<std::pair<QString, std::optional<FlowMeta>>>& records, bool removed)
{
    // Cached records of these folders are dropped in every case, so the next read goes to the
    // disk.
    for (const auto& [folder, meta] : records)
        metaCache_.erase(folder);
    const auto summaryOf = [this](const QString& folder) {
        return std::find_if(summaries_.begin(), summaries_.end(),
                            [&](const FlowSummary& s) { return s.folderName == folder; });
    };
    // A flow gone, unreadable or not listed changes the lists themselves.
    const bool listsChange = removed || std::any_of(records.begin(), records.end(), [&](const auto& record) {
        return !record.second || summaryOf(record.first) == summaries_.end();
    });
    // A removed, unreadable or unlisted flow cannot be patched in place, so the whole library
    // reloads instead.
    if (listsChange) {
        reload();
        return;
    }
    QStringList changed;
    for (const auto& [folder, meta] : records) {
        // Safe to dereference: reaching here means every record is present and every folder is
        // listed.
        const FlowSummary fresh = FlowStore::summary(*meta, folder);
        const auto it = summaryOf(folder);
        if (*it != fresh) {
            *it = fresh;
            Q_EMIT flowSummaryChanged(folder);
        }
        // Remembered answers only: the indexing pass asked for below probes what is new.
        const MediaCounts counts = MediaCounts::of(meta->screens);
        // Only the known media counts are updated here. mediaIndexChanged goes out once, then
        // flowIndexed for each changed folder.
        if (const auto known = mediaIndex_.find(folder); known == mediaIndex_.end() || known->second != counts) {
            mediaIndex_[folder] = counts;
            changed << folder;
        }
    }
    if (!changed.isEmpty()) {
        Q_EMIT mediaIndexChanged(mediaIndex_);
        for (const QString& folder : std::as_const(changed))
            Q_EMIT flowIndexed(folder);
    }
    QStringList folders;
    for (const auto& record : records)
        folders << record.first;
    // Every followed folder is refreshed, whether or not its summary changed.
    refreshOCRIndex(folders);
}

void FlowLibrary::followFlows(const std::vector<QString>& folders)
{
    const FlowStore s = store();
    std::vector<std::pair<QString, std::optional<FlowMeta>>> records;
    // Unlike the worker form, this overload reads the records on the calling thread.
    for (const QString& folder : folders)
        records.emplace_back(folder, readQuietly(s, folder));
    followFlows(records, false);
}

ThumbEdits FlowLibrary::renumberScreens(const QString& folderName)
{
    requireNoClipBeingSaved(folderName);
    settle(folderName);
    ThumbEdits edits = store().renumberScreens(folderName);
    ThumbnailStore::apply(edits);
    announce(LibraryChange{.screens = edits, .flows = {folderName}});
    return edits;
}

// ---- one screen's records ----

std::vector<ScreenComment> FlowLibrary::comments(const QString& folderName, const QString& filename) const
{
    const std::optional<FlowMeta> meta = readQuietly(store(), folderName);
    const ScreenRef* screen = findScreen(meta, filename);
    // Empty for an unreadable record, an unknown screen, or a screen without comments.
    return screen && screen->comments ? *screen->comments : std::vector<ScreenComment>{};
}

std::vector<FigmaThread> FlowLibrary::figmaThreads(const QString& folderName, const QString& filename) const
{
    const std::optional<FlowMeta> meta = readQuietly(store(), folderName);
    const ScreenRef* screen = findScreen(meta, filename);
    return screen && screen->figmaThreads ? *screen->figmaThreads : std::vector<FigmaThread>{};
}

std::optional<RecognisedText> FlowLibrary::textLines(const QString& folderName, const QString& filename) const
{
    const FlowStore s = store();
    std::optional<FileIdentity> identity;
    try {
        // The screen file's identity is needed to tell whether the recognised lines still match
        // it. An unsafe name or a missing file gives none.
        identity = FileIdentity::of(s.filePath(folderName, filename));
    } catch (const std::exception&) {
    }
    if (!identity)
        return std::nullopt;
    OCRSidecar sidecar;
    try {
        sidecar = decodeJson<OCRSidecar>(FileSystem::readFile(s.ocrPath(folderName)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto entry = sidecar.screens.find(filename);
    // A missing or unreadable sidecar, a screen without an entry, or an entry with no lines all
    // give no text.
    if (entry == sidecar.screens.end() || !entry->second.lines || entry->second.lines->empty())
        return std::nullopt;
    // Lines of an older version of the image are never shown.
    if (entry->second.mtime != identity->modified.unixSeconds())
        return std::nullopt;
    return RecognisedText{*identity, *entry->second.lines};
}

// ---- the Figma export archive ----

std::optional<QString> FlowLibrary::existingFigmaZip(const QString& folderName, const QString& flowName) const
{
    // An unsafe folder name throws from the path builder and is answered as no archive.
    try {
        const QString path = figmaZipPath(store(), folderName, flowName);
        if (FileSystem::exists(path))
            return path;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void FlowLibrary::removeFigmaZip(const QString& folderName, const QString& flowName) const
{
    try {
        // Whether the file was there or was removed is not reported.
        QFile::remove(figmaZipPath(store(), folderName, flowName));
    } catch (const std::exception&) {
    }
}

std::optional<QString> FlowLibrary::exportToFigmaInFlowFolder(const QString& folderName) const
{
    return exportToFigma(store(), folderName);
}

std::optional<QString> FlowLibrary::exportToFigma(const FlowStore& s, const QString& folderName)
{
    const std::optional<FlowMeta> meta = readQuietly(s, folderName);
    if (!meta)
        return std::nullopt;
    try {
        // The archive goes inside the flow's own folder and is named from the record. Any failure
        // of the path or the export gives no path.
        const QString destination = s.filePath(folderName, FigmaExport::archiveFileName(*meta));
        return FigmaExport::exportFlow(*meta, s.folderPath(folderName), destination);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace zembra
