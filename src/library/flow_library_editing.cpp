#include "library/flow_library.h"

#include "library/flow_busy_error.h"

#include "redaction/clip_save_error.h"
#include "redaction/image_patcher.h"
#include "redaction/image_redactor.h"
#include "redaction/still_edit_error.h"
#include "redaction/still_edits.h"
#include "redaction/still_file.h"
#include "redaction/video_redactor.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "storage/file_times.h"
#include "library/library_feed.h"
#include "storage/change_will_finish_error.h"
#include "storage/original_files.h"
#include "storage/stale_target_error.h"
#include "storage/store_journal.h"
#include "storage/thumbnail_cache.h"
#include "storage/thumbnail_store.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPromise>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace zembra {
namespace {

// The three files of one screen; absent when a name would leave the library.
struct ScreenFiles {
    QString screen;
    QString original;
};

std::optional<ScreenFiles> resolve(const FlowStore& store, const QString& folderName, const QString& filename)
{
    try {
        return ScreenFiles{store.filePath(folderName, filename),
                           store.filePath(folderName, FlowStore::originalFilename(filename))};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

FlowStore editingStore(const FlowLibrary& library)
{
    FlowStore store = library.store();
    if (library.adjustEditingStore)
        library.adjustEditingStore(store);
    return store;
}

std::optional<ScreenRef> screenEntry(const FlowStore& store, const QString& folderName, const QString& filename)
{
    std::optional<FlowMeta> meta;
    try {
        meta = store.readMetaIfReadable(folderName);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!meta)
        return std::nullopt;
    const auto it = std::find_if(meta->screens.begin(), meta->screens.end(),
                                 [&](const ScreenRef& s) { return s.filename == filename; });
    if (it == meta->screens.end())
        return std::nullopt;
    return *it;
}

// Why a step of a clip save failed, as the user is told it: a full disk says so.
ClipSaveError::Kind clipSaveKind(const std::exception& e, ClipSaveError::Kind otherwise)
{
    const auto* file = dynamic_cast<const FileError*>(&e);
    return file && file->kind() == FileError::Kind::noSpace ? ClipSaveError::Kind::noSpace : otherwise;
}

// The screen's pixels changed: its cached picture and its sidecar are made again on demand.
void forgetThumbnail(const QString& screenPath)
{
    ThumbnailCache::shared().remove(screenPath);
    ThumbEdits gone;
    gone.removals.push_back(screenPath);
    ThumbnailStore::apply(gone);
}

void forgetScreenThumbnail(const FlowStore& store, const QString& folderName, const QString& filename)
{
    if (const auto files = resolve(store, folderName, filename))
        forgetThumbnail(files->screen);
}


// What drawing a still's edits staged, for the journaled step that puts it in place.
struct DrawnStill {
    FlowStore::StagedStill staged;
    std::vector<RedactPatch> patchList;
};

// Takes the capture aside unless an original was kept, draws it with its patches and zones in
// memory and stages the new patch images and the screen. Safe off the main thread: it writes
// nothing in the flow folder and reads its record only to tell whether the original there is
// the screen's own. Throws StillEditError with nothing staged left behind.
DrawnStill drawStill(const FlowStore& s, const QString& folderName, const QString& filename,
                     const std::vector<PatchDraft>& patches, const std::vector<RedactShape>& shapes,
                     const RedactStyle& style, const std::optional<FileIdentity>& seen)
{
    const auto files = resolve(s, folderName, filename);
    if (!files)
        throw StillEditError(StillEditError::Kind::unsafeName);
    // Gone or holding another screen: nothing of it is taken, not even its original.
    if (seen && FileIdentity::of(files->screen) != seen)
        throw StaleTargetError(StaleTargetError::Kind::screenChanged, StaleTargetError::Action::saved);
    DrawnStill out;
    try {
        out.staged = s.stageCapture(folderName, filename);
    } catch (const std::exception&) {
        throw StillEditError(StillEditError::Kind::originalNotKept);
    }
    // The file under that name holds another screen by now: its original is not taken, and
    // putting the staged still in place refuses any change after this point.
    if (seen && out.staged.screenWas != seen) {
        out.staged.discard();
        throw StaleTargetError(StaleTargetError::Kind::screenChanged, StaleTargetError::Action::saved);
    }
    try {
        std::vector<std::pair<QString, QByteArray>> newImages;  // name in the flow folder, PNG
        std::vector<StillEdits::Patch> drawn;
        for (const PatchDraft& draft : patches) {
            QImage image;
            RedactPatch patch{draft.id, QString(), draft.rect};
            if (draft.file) {
                patch.file = *draft.file;
                try {
                    image = StillFile::read(s.filePath(folderName, patch.file));
                } catch (const std::exception&) {
                    throw StillEditError(StillEditError::Kind::unsafeName);
                }
                // A stored patch whose image is gone is kept in the record and not drawn, as
                // loading the edits would leave it out.
            } else {
                patch.file = FlowStore::newPatchFilename(filename);
                QByteArray png = StillFile::encodePng(draft.image);
                if (png.isEmpty())
                    throw StillEditError(StillEditError::Kind::patchFailed);
                // Drawn from the stored bytes, so a later save that loads this file draws the same pixels.
                image = StillFile::decode(png);
                newImages.emplace_back(patch.file, std::move(png));
            }
            if (!image.isNull())
                drawn.push_back({image, patch.rect});
            out.patchList.push_back(std::move(patch));
        }
        // Nothing drawn: the capture's own bytes go back.
        std::optional<QByteArray> picture;
        if (!drawn.empty() || !shapes.empty()) {
            picture = StillFile::encodePng(StillEdits::compose(StillFile::read(out.staged.capture), drawn, shapes, style));
            if (picture->isEmpty())
                throw StillEditError(StillEditError::Kind::writeFailed);
        }
        try {
            s.stageStillFiles(out.staged, newImages, picture);
        } catch (const std::exception&) {
            throw StillEditError(StillEditError::Kind::writeFailed);
        }
    } catch (...) {
        out.staged.discard();
        throw;
    }
    return out;
}

// Puts what drawStill staged in place with the record. Any thread: the store holds the flow's
// record for the step. The caller drops the screen's thumbnail. Throws ChangeWillFinishError
// when a step failed but the edits stand: the library finishes them at its next open.
void putStill(const FlowStore& s, const QString& folderName, const QString& filename,
              const std::vector<RedactShape>& shapes, const RedactStyle& style, const DrawnStill& drawn)
{
    FlowStore::StillSaved saved = FlowStore::StillSaved::notRecorded;
    try {
        saved = s.saveStillEdits(folderName, filename, shapes, style, drawn.patchList, drawn.staged);
    } catch (const ChangeWillFinishError&) {
        throw;
    } catch (const std::exception&) {
        throw StillEditError(StillEditError::Kind::writeFailed);
    }
    switch (saved) {
    case FlowStore::StillSaved::saved:
        return;
    case FlowStore::StillSaved::notRecorded:
        throw StillEditError(StillEditError::Kind::notRecorded);
    case FlowStore::StillSaved::screenChanged:
        throw StillEditError(StillEditError::Kind::screenChanged);
    }
}

// The screen's own kept original (see OriginalFiles): a file under its name that another screen
// left is never shown or put back as this one's. A record that can't be read can't tell whose
// it is: the file there counts, as it always did.
std::optional<QString> ownOriginal(const FlowStore& store, const QString& folderName, const QString& filename)
{
    const auto files = resolve(store, folderName, filename);
    if (!files)
        return std::nullopt;
    std::optional<FlowMeta> meta;
    try {
        meta = store.readMetaIfReadable(folderName);
    } catch (const std::exception&) {
    }
    if (!meta)
        return FileSystem::exists(files->original) ? std::optional<QString>(files->original) : std::nullopt;
    const auto entry = std::find_if(meta->screens.begin(), meta->screens.end(),
                                    [&](const ScreenRef& s) { return s.filename == filename; });
    return entry == meta->screens.end() ? std::nullopt : OriginalFiles::ownOriginal(store, folderName, *entry);
}

}  // namespace

QString FlowLibrary::editingSourceURL(const QString& folderName, const QString& filename) const
{
    const auto files = resolve(store(), folderName, filename);
    if (!files)
        return QString();
    return ownOriginal(store(), folderName, filename).value_or(files->screen);
}

FlowLibrary::ScreenEdits FlowLibrary::edits(const QString& folderName, const QString& filename) const
{
    const FlowStore s = store();
    const std::optional<ScreenRef> entry = screenEntry(s, folderName, filename);
    if (!entry)
        return {};
    ScreenEdits result;
    result.shapes = entry->redactions.value_or(std::vector<RedactShape>{});
    result.style = entry->redactStyle;
    for (const RedactPatch& patch : entry->patches.value_or(std::vector<RedactPatch>{})) {
        QImage image;
        try {
            image = StillFile::read(s.filePath(folderName, patch.file));
        } catch (const std::exception&) {
        }
        if (!image.isNull())
            result.patches.push_back(PatchDraft{patch.id, image, patch.rect, patch.file});
    }
    return result;
}

bool FlowLibrary::saveEdits(const QString& folderName, const QString& filename,
                            const std::vector<RedactShape>& shapes, const RedactStyle& style,
                            const std::vector<PatchDraft>& patches, const std::optional<FileIdentity>& seen)
{
    const FlowStore s = editingStore(*this);
    settle(folderName);
    bool ok = false;
    try {
        const RootStaging staging;
        try {
            putStill(s, folderName, filename, shapes, style,
                     drawStill(s, folderName, filename, patches, shapes, style, seen));
        } catch (const ChangeWillFinishError&) {
            // Saved, not failed: the reload below finishes putting it in place, or a later open.
        }
        forgetScreenThumbnail(s, folderName, filename);
        forgetScreenText(folderName, filename);
        ok = true;
    } catch (const StillEditError&) {
    } catch (const StaleTargetError&) {
    }
    reload();
    if (ok)
        announceRewrite(folderName, filename);
    return ok;
}

QFuture<bool> FlowLibrary::saveEditsInBackground(const QString& folderName, const QString& filename,
                                                 const std::vector<RedactShape>& shapes, const RedactStyle& style,
                                                 const std::vector<PatchDraft>& patches,
                                                 const std::optional<FileIdentity>& seen)
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> result = promise->future();
    promise->start();
    const FlowStore s = editingStore(*this);
    // The staged files wait at the library root until the record is written.
    auto staging = std::make_shared<RootStaging>();
    struct Drawn {
        DrawnStill still;
        std::optional<StillEditError::Kind> error;
        bool stale = false;
    };
    // The pixels are drawn and written away from the main thread; then the files are put in
    // place with the record, after the flow's other background writes. That step is posted from
    // the main thread, so an operation there that settles the flow first never crosses it.
    QtConcurrent::run([s, folderName, filename, patches, shapes, style, staging, seen]() -> std::shared_ptr<Drawn> {
        auto drawn = std::make_shared<Drawn>();
        try {
            drawn->still = drawStill(s, folderName, filename, patches, shapes, style, seen);
        } catch (const StillEditError& e) {
            drawn->error = e.kind();
        } catch (const StaleTargetError&) {
            drawn->stale = true;
        } catch (const std::exception&) {
            drawn->error = StillEditError::Kind::writeFailed;
        }
        return drawn;
    }).then(this, [this, promise, s, folderName, filename, shapes, style, staging](std::shared_ptr<Drawn> drawn) {
        const auto done = [this, promise](std::exception_ptr error) {
            if (error)
                promise->setException(error);
            else
                promise->addResult(true);
            promise->finish();
            reload();
        };
        if (drawn->stale) {
            done(std::make_exception_ptr(
                StaleTargetError(StaleTargetError::Kind::screenChanged, StaleTargetError::Action::saved)));
            return;
        }
        if (drawn->error) {
            done(std::make_exception_ptr(StillEditError(*drawn->error)));
            return;
        }
        auto error = std::make_shared<std::exception_ptr>();
        writes_
            .post(s.recordKey(folderName),
                  [s, folderName, filename, shapes, style, drawn, staging, error] {
                      try {
                          putStill(s, folderName, filename, shapes, style, drawn->still);
                      } catch (const ChangeWillFinishError&) {
                          // Saved: the reload that follows finishes it, or a later open.
                      } catch (...) {
                          *error = std::current_exception();
                      }
                  })
            .then(this, [this, s, folderName, filename, error, done] {
                if (!*error) {
                    forgetScreenThumbnail(s, folderName, filename);
                    forgetScreenText(folderName, filename);
                }
                done(*error);
                if (!*error)
                    announceRewrite(folderName, filename);
            });
    });
    return result;
}

QFuture<bool> FlowLibrary::saveVideoEdits(const QString& folderName, const QString& filename,
                                          const std::vector<RedactShape>& shapes, const RedactStyle& style,
                                          const std::optional<FileIdentity>& seen)
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> result = promise->future();
    promise->start();
    const auto finished = [promise, result](bool ok) {
        promise->addResult(ok);
        promise->finish();
        return result;
    };
    if (shapes.empty())
        return finished(revertScreen(folderName, filename, seen));

    const FlowStore s = editingStore(*this);
    const auto files = resolve(s, folderName, filename);
    // One bake of a clip at a time, or the later swap would undo the earlier.
    if (!files || bakes_.count(files->screen))
        return finished(false);
    // The clip's name holds another screen by now. This model refuses to move the folder's
    // screens while the bake runs, but another window may still move or delete the clip:
    // putting the bake in place checks it again, under the flow's lock.
    if (seen && FileIdentity::of(files->screen) != seen) {
        promise->setException(std::make_exception_ptr(
            StaleTargetError(StaleTargetError::Kind::screenChanged, StaleTargetError::Action::saved)));
        promise->finish();
        return result;
    }

    promise->setProgressRange(0, 1000);
    auto failure = std::make_shared<std::optional<ClipSaveError::Kind>>();
    auto baked = std::make_shared<std::optional<QString>>();
    // The baked clip, and the copy of the capture when no original was kept yet, wait at the
    // library root, where the next open sweeps a bake cut short: a bake stopped or failed leaves
    // the flow's folder as it was. The baked clip takes the clip's place with the record.
    auto staging = std::make_shared<RootStaging>();
    // The bake reads the capture: the kept original, or the copy. The caller's cancel reaches
    // the bake at its next frame.
    auto copy = std::make_shared<std::optional<QString>>();
    QFuture<bool> bake = QtConcurrent::run([promise, failure, baked, copy, s, folderName, filename, shapes, style] {
        FlowStore::StagedStill staged;
        const auto discard = qScopeGuard([&staged] { staged.discard(); });
        try {
            try {
                staged = s.stageCapture(folderName, filename);
            } catch (const std::exception& e) {
                throw ClipSaveError(clipSaveKind(e, ClipSaveError::Kind::originalNotKept));
            }
            *baked = VideoRedactor::bakeToTemporary(
                shapes, staged.capture, style,
                [&promise](double fraction) {
                    promise->setProgressValue(int(fraction * 1000));
                    return !promise->isCanceled();
                },
                s.root());
            if (!*baked)
                return false;
            // Baked: the copy of the capture becomes the clip's original only as the clip takes
            // the bake, under the flow's lock, and only if the clip is still that screen's.
            *copy = staged.original;
            staged.original.reset();
            return true;
        } catch (const ClipSaveError& e) {
            *failure = e.kind();
            return false;
        }
    });
    bakes_.emplace(files->screen, Bake{s, QDir::cleanPath(s.folderPath(folderName)), folderName, filename, shapes,
                                       style, bake, promise, failure, staging, FileIdentity::of(files->screen), baked,
                                       copy});
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, screen = files->screen] {
        watcher->deleteLater();
        const auto node = bakes_.extract(screen);
        const Bake& ended = node.mapped();
        const bool baked = ended.work.resultCount() > 0 && ended.work.result();
        // The clip is baked (also when a cancel came too late): now it takes the clip's place
        // with the record. That goes to the library the clip was baked in, even when the
        // library folder changed meanwhile.
        const std::exception_ptr notSaved = recordBake(ended);
        const bool ok = baked && !notSaved;
        if (ok) {
            reload();
            announceRewrite(ended.folderName, ended.filename);
        } else if (baked) {
            reload();
        }
        if (baked && !ok)
            ended.promise->setException(notSaved);
        else if (*ended.failure)
            ended.promise->setException(std::make_exception_ptr(ClipSaveError(**ended.failure)));
        else
            ended.promise->addResult(ok);
        ended.promise->finish();
    });
    watcher->setFuture(bake);
    return result;
}

std::exception_ptr FlowLibrary::recordBake(const Bake& bake)
{
    // Whatever the bake staged at the root goes unless it is put in place.
    FlowStore::StagedStill staged;
    staged.screenWas = bake.clipWas;
    staged.original = *bake.original;
    if (*bake.baked)
        staged.screen = **bake.baked;
    bake.original->reset();
    bake.baked->reset();
    if (!(bake.work.resultCount() > 0 && bake.work.result()) || staged.screen.isEmpty()) {
        staged.discard();
        return std::make_exception_ptr(ClipSaveError(ClipSaveError::Kind::writeFailed));
    }
    // The baked clip and the record change together, as a still's save does: a run cut short
    // between the two is finished or undone at the next open. A clip moved, renumbered or
    // deleted meanwhile is no longer that screen's: nothing goes in place, not even its original.
    std::exception_ptr error;
    try {
        switch (bake.store.saveStillEdits(bake.folderName, bake.filename, bake.shapes, bake.style, {}, staged)) {
        case FlowStore::StillSaved::saved:
            break;
        case FlowStore::StillSaved::notRecorded:
            error = std::make_exception_ptr(ClipSaveError(ClipSaveError::Kind::notRecorded));
            break;
        case FlowStore::StillSaved::screenChanged:
            error = std::make_exception_ptr(
                StaleTargetError(StaleTargetError::Kind::screenChanged, StaleTargetError::Action::saved));
            break;
        }
    } catch (const ChangeWillFinishError&) {
        // The baked clip stands: the reload that follows finishes putting it in place.
    } catch (const std::exception& e) {
        error = std::make_exception_ptr(ClipSaveError(clipSaveKind(e, ClipSaveError::Kind::notRecorded)));
    }
    if (!error)
        forgetThumbnail(bake.store.filePath(bake.folderName, bake.filename));
    return error;
}

void FlowLibrary::settle(const QString& folderName) const
{
    writes_.settle(store().recordKey(folderName));
}

bool FlowLibrary::hasWritesUnderWay(const QString& folderName) const
{
    return writes_.isBusy(store().recordKey(folderName));
}

QFuture<void> FlowLibrary::afterWrites(const QString& folderName) const
{
    return writes_.post(store().recordKey(folderName), [] {});
}

bool FlowLibrary::isSavingClip(const QString& folderName) const
{
    QString flowPath;
    try {
        flowPath = QDir::cleanPath(store().folderPath(folderName));
    } catch (const std::exception&) {
        return false;
    }
    return std::any_of(bakes_.begin(), bakes_.end(), [&](const auto& bake) { return bake.second.flowPath == flowPath; });
}

void FlowLibrary::requireNoClipBeingSaved(const QString& folderName) const
{
    if (isSavingClip(folderName))
        throw FlowBusyError(FlowBusyError::Kind::clipBeingSaved, folderName);
}

bool FlowLibrary::revertScreen(const QString& folderName, const QString& filename,
                               const std::optional<FileIdentity>& seen)
{
    const FlowStore s = editingStore(*this);
    const auto finish = [this, folderName, filename](bool ok) {
        reload();
        if (ok)
            announceRewrite(folderName, filename);
        return ok;
    };
    const auto files = resolve(s, folderName, filename);
    if (!files || bakes_.count(files->screen))
        return finish(false);
    settle(folderName);
    try {
        s.revertScreen(folderName, filename, seen);
    } catch (const StaleTargetError&) {
        throw;
    } catch (const ChangeWillFinishError&) {
        // Reverted: the reload below finishes it, or a later open.
    } catch (const std::exception&) {
        // Nothing changed: the edits stay recorded, and still describe the screen file.
        return finish(false);
    }
    forgetThumbnail(files->screen);
    return finish(true);
}

void FlowLibrary::announceRewrite(const QString& folderName, const QString& filename)
{
    LibraryChange change;
    change.flows.push_back(folderName);
    if (const auto files = resolve(store(), folderName, filename))
        change.rewritten.push_back(files->screen);
    announce(change);
}

bool FlowLibrary::hasOriginal(const QString& folderName, const QString& filename) const
{
    return ownOriginal(store(), folderName, filename).has_value();
}

bool FlowLibrary::renameScreen(const QString& folderName, const QString& filename,
                               const std::optional<QString>& name, const SeenTarget& seen)
{
    settle(folderName);
    // The same name again writes nothing and does not reload.
    std::optional<FlowMeta> meta;
    try {
        meta = store().readMetaIfReadable(folderName);
    } catch (const std::exception&) {
    }
    if (meta) {
        const auto it = std::find_if(meta->screens.begin(), meta->screens.end(),
                                     [&](const ScreenRef& s) { return s.filename == filename; });
        if (it != meta->screens.end() && it->name == (name && !name->isEmpty() ? name : std::nullopt))
            return true;
    }
    bool listed = false;
    try {
        listed = store().setScreenName(folderName, filename, name, seen);
    } catch (const StaleTargetError&) {
        reload();
        throw;
    } catch (const std::exception&) {
        reload();
        return false;
    }
    reload();
    if (listed)
        announce(LibraryChange{.flows = {folderName}});
    return listed;
}

}  // namespace zembra
