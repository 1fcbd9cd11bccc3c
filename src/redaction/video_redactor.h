#pragma once

#include "redaction/redact_shape.h"
#include "redaction/redact_style.h"
#include "redaction/video_composition.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Blur zones burnt into QuickTime clips, frame by frame, with the still redaction's pipeline.
namespace zembra::VideoRedactor {

// The composition a live preview runs every frame through; none without zones.
std::shared_ptr<const VideoComposition> composition(const std::vector<RedactShape>& shapes, const RedactStyle& style);

// Zones are placed on the picture as players show it, after the track's display turn.
// Re-encodes `from` with the zones into a hidden ".bake-<UUID>.mov" beside `to` (H.264 in
// QuickTime: same size, frames and timestamps, audio copied) and only when that export
// completed, renames it over `to` in one step. `from` is only read. Any failure, or
// `progress` (told the fraction done) answering false, removes the temporary file, leaves
// `to` as it was and returns false; so does an empty zone list, without touching anything.
// Blocks: call it off the main thread.
bool bake(const std::vector<RedactShape>& shapes, const QString& to, const QString& from, const RedactStyle& style,
          const std::function<bool(double)>& progress = {});
// The same, saying why: a clip not baked throws ClipSaveError, and false means only that there
// were no zones or `progress` stopped it. The hidden file goes into `temporaryFolder` when one
// is given (on the file system of `to`: somewhere a cut-short bake is swept from).
bool bakeOrThrow(const std::vector<RedactShape>& shapes, const QString& to, const QString& from,
                 const RedactStyle& style, const std::function<bool(double)>& progress = {},
                 const QString& temporaryFolder = {});

// The bake without its last step: the baked clip is left, synced, in a new hidden file of
// `temporaryFolder` (on the file system of the clip, somewhere a cut-short bake is swept
// from), whose path is the answer; absent when there were no zones or `progress` stopped it.
// The caller puts it in place with the clip's record as one step. Throws ClipSaveError with
// nothing left behind.
std::optional<QString> bakeToTemporary(const std::vector<RedactShape>& shapes, const QString& from,
                                       const RedactStyle& style, const std::function<bool(double)>& progress,
                                       const QString& temporaryFolder);

// The same on the global thread pool. The future reports progress in thousandths;
// cancelling it stops the bake and leaves the clip as it was.
QFuture<bool> bakeInBackground(const std::vector<RedactShape>& shapes, const QString& to, const QString& from,
                               const RedactStyle& style);

}  // namespace zembra::VideoRedactor
