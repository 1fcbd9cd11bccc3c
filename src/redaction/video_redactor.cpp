#include "redaction/video_redactor.h"

#include "models/uuid_text.h"
#include "platform/media_error.h"
#include "platform/video_reader.h"
#include "platform/video_transcoder.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "redaction/clip_save_error.h"

#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace zembra::VideoRedactor {

std::shared_ptr<const VideoComposition> composition(const std::vector<RedactShape>& shapes, const RedactStyle& style)
{
    if (shapes.empty())
        return nullptr;
    return std::make_shared<VideoComposition>(shapes, style);
}

namespace {

// Zones are drawn over the clip as players show it; frames are stored before the track's
// clockwise quarter turns. Gives the zones on the stored frame.
std::vector<RedactShape> storedZones(std::vector<RedactShape> shapes, int quarterTurns)
{
    for (RedactShape& shape : shapes) {
        const NormRect r = shape.rect;
        switch (((quarterTurns % 4) + 4) % 4) {
        case 1: shape.rect = NormRect{r.y, 1 - r.x - r.width, r.height, r.width}; break;
        case 2: shape.rect = NormRect{1 - r.x - r.width, 1 - r.y - r.height, r.width, r.height}; break;
        case 3: shape.rect = NormRect{1 - r.y - r.height, r.x, r.height, r.width}; break;
        default: break;
        }
    }
    return shapes;
}

}  // namespace

namespace {

// Removes what a failed bake left; a file that stays is swept with the folder's temporaries.
void discard(const QString& temporary)
{
    try {
        if (FileSystem::exists(temporary))
            FileSystem::removeItem(temporary);
    } catch (const FileError&) {
    }
}

ClipSaveError::Kind kindOf(const FileError& e)
{
    return e.kind() == FileError::Kind::noSpace ? ClipSaveError::Kind::noSpace : ClipSaveError::Kind::writeFailed;
}

// Runs `step` on the baked file, turning its failures into ClipSaveError; false when cancelled.
template <class Step>
bool finishing(const QString& temporary, Step step)
{
    try {
        step();
    } catch (const MediaError& e) {
        discard(temporary);
        if (e.kind() == MediaError::Kind::cancelled)
            return false;
        throw ClipSaveError(ClipSaveError::Kind::writeFailed);
    } catch (const FileError& e) {
        discard(temporary);
        throw ClipSaveError(kindOf(e));
    } catch (const AppError&) {
        discard(temporary);
        throw ClipSaveError(ClipSaveError::Kind::writeFailed);
    } catch (const std::bad_alloc&) {
        discard(temporary);
        throw ClipSaveError(ClipSaveError::Kind::writeFailed);
    }
    return true;
}

// Encodes `from` with the zones into `temporary`; false when there was nothing to bake or
// `progress` stopped it.
bool encode(const std::vector<RedactShape>& shapes, const QString& from, const RedactStyle& style,
            const std::function<bool(double)>& progress, const QString& temporary)
{
    int quarterTurns = 0;
    try {
        quarterTurns = VideoReader(from).quarterTurns();
    } catch (const AppError&) {
        throw ClipSaveError(ClipSaveError::Kind::unreadable);  // nothing written yet
    } catch (const std::bad_alloc&) {
        throw ClipSaveError(ClipSaveError::Kind::unreadable);
    }
    const auto redaction = composition(storedZones(shapes, quarterTurns), style);
    if (!redaction)
        return false;
    // The baked clip is about the size of the original; a full disk is refused before encoding.
    try {
        FileSystem::requireFreeSpace(QFileInfo(temporary).path(), QFileInfo(from).size());
    } catch (const FileError& e) {
        qWarning().noquote() << e.text();
        throw ClipSaveError(kindOf(e));
    }
    return finishing(temporary, [&] {
        VideoTranscoder::transcode(from, temporary, [&](VideoPlanes& frame) { return redaction->apply(frame); }, progress);
    });
}

}  // namespace

bool bakeOrThrow(const std::vector<RedactShape>& shapes, const QString& to, const QString& from,
                 const RedactStyle& style, const std::function<bool(double)>& progress, const QString& temporaryFolder)
{
    if (shapes.empty())
        return false;
    // Hidden, beside the clip unless told otherwise: the rename below stays on one file system.
    const QString temporary = temporaryFolder.isEmpty()
        ? QFileInfo(to).absolutePath() + QStringLiteral("/.bake-") + newUuidText() + QStringLiteral(".mov")
        : FileSystem::temporaryPath(temporaryFolder);
    if (!encode(shapes, from, style, progress, temporary))
        return false;
    return finishing(temporary, [&] { FileSystem::commitFile(temporary, to); });
}

std::optional<QString> bakeToTemporary(const std::vector<RedactShape>& shapes, const QString& from,
                                       const RedactStyle& style, const std::function<bool(double)>& progress,
                                       const QString& temporaryFolder)
{
    if (shapes.empty())
        return std::nullopt;
    const QString temporary = FileSystem::temporaryPath(temporaryFolder);
    if (!encode(shapes, from, style, progress, temporary)
        || !finishing(temporary, [&] { FileSystem::syncFile(temporary); }))
        return std::nullopt;
    return temporary;
}

bool bake(const std::vector<RedactShape>& shapes, const QString& to, const QString& from, const RedactStyle& style,
          const std::function<bool(double)>& progress)
{
    try {
        return bakeOrThrow(shapes, to, from, style, progress);
    } catch (const ClipSaveError&) {
        return false;
    }
}

QFuture<bool> bakeInBackground(const std::vector<RedactShape>& shapes, const QString& to, const QString& from,
                               const RedactStyle& style)
{
    return QtConcurrent::run([shapes, to, from, style](QPromise<bool>& promise) {
        promise.setProgressRange(0, 1000);
        promise.addResult(bake(shapes, to, from, style, [&promise](double fraction) {
            promise.setProgressValue(int(fraction * 1000));
            return !promise.isCanceled();
        }));
    });
}

}  // namespace zembra::VideoRedactor
