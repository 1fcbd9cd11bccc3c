#include "library/flow_library.h"

#include "library/flow_busy_error.h"

#include "models/uuid_text.h"
#include "redaction/image_patcher.h"
#include "redaction/image_redactor.h"
#include "redaction/still_file.h"
#include "redaction/video_redactor.h"
#include "platform/file_system.h"
#include "storage/file_times.h"
#include "storage/thumbnail_cache.h"
#include "storage/thumbnail_store.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <set>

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

void removeQuietly(const QString& path)
{
    try {
        if (FileSystem::exists(path))
            FileSystem::removeItem(path);
    } catch (const std::exception&) {
    }
}

// Patch images of `entry` in the flow folder; names that would leave it are passed over.
std::vector<QString> patchPaths(const FlowStore& store, const QString& folderName, const ScreenRef& entry,
                                const std::set<QString>& keep = {})
{
    std::vector<QString> paths;
    for (const RedactPatch& patch : entry.patches.value_or(std::vector<RedactPatch>{})) {
        if (keep.count(patch.file))
            continue;
        try {
            paths.push_back(store.filePath(folderName, patch.file));
        } catch (const std::exception&) {
        }
    }
    return paths;
}

// Takes the untouched copy before anything is drawn. The copy keeps the capture's time, so a
// revert brings back the capture's identity and not a time that a baked file may share.
bool keepOriginal(const FlowStore& store, const ScreenFiles& files)
{
    if (FileSystem::exists(files.original))
        return true;
    try {
        store.fileCopier(files.screen, files.original);
    } catch (const std::exception&) {
        return false;
    }
    if (const auto stamp = FileTimes::modificationTime(files.screen)) {
        try {
            FileTimes::setModificationTime(files.original, *stamp);
        } catch (const std::exception&) {
        }
    }
    return true;
}

// The screen's pixels changed: its cached picture and its sidecar are made again on demand.
void forgetThumbnail(const QString& screenPath)
{
    ThumbnailCache::shared().remove(screenPath);
    ThumbEdits gone;
    gone.removals.push_back(screenPath);
    ThumbnailStore::apply(gone);
}

QString newPatchFilename(const QString& filename)
{
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot <= 0 || dot == filename.size() - 1 ? filename : filename.left(dot);
    return stem + QStringLiteral(".patch-") + newUuidText() + QStringLiteral(".png");
}

struct NewPatchImage {
    QString path;
    QByteArray png;
};

}  // namespace

QString FlowLibrary::editingSourceURL(const QString& folderName, const QString& filename) const
{
    const auto files = resolve(store(), folderName, filename);
    if (!files)
        return QString();
    return FileSystem::exists(files->original) ? files->original : files->screen;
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
                            const std::vector<PatchDraft>& patches)
{
    const FlowStore s = editingStore(*this);
    const auto finish = [this](bool ok) {
        reload();
        return ok;
    };
    const auto files = resolve(s, folderName, filename);
    if (!files || !keepOriginal(s, *files))
        return finish(false);
    const std::optional<ScreenRef> entry = screenEntry(s, folderName, filename);

    // Everything is composed in memory first; the disk changes only once it all worked.
    const QImage original = StillFile::read(files->original);
    if (original.isNull())
        return finish(false);
    QImage composed = original;
    bool drawn = false;
    std::vector<RedactPatch> patchList;
    std::vector<NewPatchImage> newImages;
    for (const PatchDraft& draft : patches) {
        QImage image;
        RedactPatch patch{draft.id, QString(), draft.rect};
        if (draft.file) {
            patch.file = *draft.file;
            try {
                image = StillFile::read(s.filePath(folderName, patch.file));
            } catch (const std::exception&) {
                return finish(false);
            }
            // A stored patch whose image is gone is kept in the record and not drawn, as
            // loading the edits would leave it out.
        } else {
            patch.file = newPatchFilename(filename);
            NewPatchImage stored{s.filePath(folderName, patch.file), StillFile::encodePng(draft.image)};
            if (stored.png.isEmpty())
                return finish(false);
            // Drawn from the stored bytes, so a later save that loads this file draws the same pixels.
            image = StillFile::decode(stored.png);
            newImages.push_back(std::move(stored));
        }
        if (!image.isNull()) {
            composed = ImagePatcher::draw(std::move(composed), image, patch.rect);
            drawn = true;
        }
        patchList.push_back(std::move(patch));
    }
    if (!shapes.empty()) {
        composed = ImageRedactor::redact(std::move(composed), shapes, style);
        if (composed.isNull())
            return finish(false);
        drawn = true;
    }
    QByteArray png;
    if (drawn) {
        png = StillFile::encodePng(composed);
        if (png.isEmpty())
            return finish(false);
    }

    const auto dropNewImages = [&] {
        for (const NewPatchImage& image : newImages)
            removeQuietly(image.path);
    };
    try {
        for (const NewPatchImage& image : newImages)
            FileSystem::writeFileAtomically(image.path, image.png);
        // Nothing drawn: the capture's own bytes go back.
        if (drawn)
            FileSystem::writeFileAtomically(files->screen, png);
        else
            s.fileCopier(files->original, files->screen);
    } catch (const std::exception&) {
        dropNewImages();
        return finish(false);
    }
    forgetThumbnail(files->screen);

    // Without an entry the store records nothing: the edits are not kept.
    bool recorded = entry.has_value();
    if (recorded) {
        try {
            s.setEdits(folderName, filename, shapes, style, patchList);
        } catch (const std::exception&) {
            recorded = false;
        }
    }
    if (!recorded) {
        dropNewImages();
        return finish(false);
    }
    std::set<QString> kept;
    for (const RedactPatch& patch : patchList)
        kept.insert(patch.file);
    for (const QString& stale : patchPaths(s, folderName, *entry, kept))
        removeQuietly(stale);
    return finish(true);
}

QFuture<bool> FlowLibrary::saveVideoEdits(const QString& folderName, const QString& filename,
                                          const std::vector<RedactShape>& shapes, const RedactStyle& style)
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
        return finished(revertScreen(folderName, filename));

    const FlowStore s = editingStore(*this);
    const auto files = resolve(s, folderName, filename);
    // The bake reads the original: without one there is nothing to render from. One bake of
    // a clip at a time, or the later swap would undo the earlier.
    if (!files || bakes_.count(files->screen) || !keepOriginal(s, *files))
        return finished(false);

    promise->setProgressRange(0, 1000);
    // The caller's cancel reaches the bake at its next frame.
    QFuture<bool> bake = QtConcurrent::run([promise, shapes, style, clip = files->screen, original = files->original] {
        return VideoRedactor::bake(shapes, clip, original, style, [&promise](double fraction) {
            promise->setProgressValue(int(fraction * 1000));
            return !promise->isCanceled();
        });
    });
    bakes_.emplace(files->screen, Bake{s, QDir::cleanPath(s.folderPath(folderName)), folderName, filename, shapes,
                                       style, bake, promise});
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, screen = files->screen] {
        watcher->deleteLater();
        const auto node = bakes_.extract(screen);
        const Bake& ended = node.mapped();
        const bool baked = ended.work.resultCount() > 0 && ended.work.result();
        // The clip is baked (also when a cancel came too late): now the record. It goes to the
        // library the clip was baked in, even when the library folder changed meanwhile.
        const bool ok = baked && recordBake(ended);
        if (baked)
            reload();
        ended.promise->addResult(ok);
        ended.promise->finish();
    });
    watcher->setFuture(bake);
    return result;
}

bool FlowLibrary::recordBake(const Bake& bake)
{
    if (!(bake.work.resultCount() > 0 && bake.work.result()))
        return false;
    bool ok = screenEntry(bake.store, bake.folderName, bake.filename).has_value();  // only an entry takes it
    if (ok) {
        try {
            bake.store.setEdits(bake.folderName, bake.filename, bake.shapes, bake.style, std::vector<RedactPatch>{});
        } catch (const std::exception&) {
            ok = false;
        }
    }
    forgetThumbnail(bake.store.filePath(bake.folderName, bake.filename));
    return ok;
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

bool FlowLibrary::revertScreen(const QString& folderName, const QString& filename)
{
    const FlowStore s = editingStore(*this);
    const auto finish = [this](bool ok) {
        reload();
        return ok;
    };
    const auto files = resolve(s, folderName, filename);
    if (!files || bakes_.count(files->screen))
        return finish(false);
    const std::optional<ScreenRef> entry = screenEntry(s, folderName, filename);

    if (FileSystem::exists(files->original)) {
        try {
            s.fileMover(files->original, files->screen);
        } catch (const std::exception&) {
            // The edits stay recorded: they still describe the screen file.
            return finish(false);
        }
        forgetThumbnail(files->screen);
    }
    try {
        s.setEdits(folderName, filename, std::nullopt, std::nullopt, std::nullopt);
    } catch (const std::exception&) {
        return finish(false);
    }
    // Only now that the record no longer names them.
    if (entry) {
        for (const QString& path : patchPaths(s, folderName, *entry))
            removeQuietly(path);
    }
    return finish(true);
}

bool FlowLibrary::hasOriginal(const QString& folderName, const QString& filename) const
{
    const auto files = resolve(store(), folderName, filename);
    return files && FileSystem::exists(files->original);
}

bool FlowLibrary::renameScreen(const QString& folderName, const QString& filename,
                               const std::optional<QString>& name)
{
    const std::optional<QString> wanted = name && !name->isEmpty() ? name : std::nullopt;
    std::optional<FlowMeta> meta;
    try {
        meta = store().readMetaIfReadable(folderName);
    } catch (const std::exception&) {
    }
    if (!meta)
        return false;
    const auto it = std::find_if(meta->screens.begin(), meta->screens.end(),
                                 [&](const ScreenRef& s) { return s.filename == filename; });
    if (it == meta->screens.end())
        return false;
    if (it->name == wanted)
        return true;
    it->name = wanted;
    return save(*meta, folderName);
}

}  // namespace zembra
