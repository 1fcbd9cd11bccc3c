#pragma once

#include "storage/thumb_edits.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

// Small JPEG copies of still screens ("sidecars") in ".thumbs/v1" of their flow folder, so
// that a tile decodes a few hundred pixels instead of a whole screenshot. A sidecar carries
// its screen's modification time as its own and is used only while the two agree, so a
// screen rewritten in place retires its sidecar without bookkeeping. Nothing here reports an
// error: at worst a sidecar is missing or outdated and is made again. Safe from any thread.
namespace zembra::ThumbnailStore {

// Longest side of a portrait or square thumbnail; a landscape one is this high.
inline constexpr int maxPixelSize = 640;
inline constexpr int jpegQuality = 80;
// How far apart the two modification times may be, in nanoseconds (1e-5 s).
inline constexpr qint64 stampToleranceNanoseconds = 10'000;

// "<flow>/03.png" -> "<flow>/.thumbs/v1/03.jpg". No file-system access.
QString sidecarPath(const QString& screenPath);

// The size a thumbnail of an image of `imageSize` pixels gets: never enlarged, the longer
// side at most 640 × max(width ÷ height, 1).
QSize thumbnailSize(QSize imageSize);

// The decoded sidecar when a valid one exists; a null image otherwise.
QImage load(const QString& screenPath);

// Downsamples the screen (through scaled decoding) and keeps the result as its sidecar,
// stamped with the time of the very file decoded. Gives the picture as the sidecar holds it.
// Null when the screen can't be read as an image; nothing is written then.
QImage makeThumbnail(const QString& screenPath);

// Removes the sidecars of the removals, then moves those of the renames along.
void apply(const ThumbEdits& edits);

// Moves sidecars along renamed screens as one simultaneous mapping (exchanges and chains
// come out right), across flow folders too. A screen without sidecar is passed over.
void remap(const std::vector<ThumbEdits::Rename>& renames);

// Puts a finished temporary file at `target`, replacing what is there in one rename; the
// temporary file is removed when that fails.
void place(const QString& tempPath, const QString& target);

}  // namespace zembra::ThumbnailStore
