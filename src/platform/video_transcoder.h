#pragma once

#include "platform/video_planes.h"

#include <QString>

#include <functional>

// Re-encodes the video of a clip frame by frame through a handler: the export side of the
// platform's media layer.
namespace zembra::VideoTranscoder {

// Changes one frame in place; false fails the export.
using FrameHandler = std::function<bool(VideoPlanes& frame)>;
// Told the fraction done (0…1) after each frame; false cancels the export.
using Progress = std::function<bool(double fraction)>;

// Writes a new QuickTime movie at `destination` with the video of `source` passed through
// `handler` and encoded as H.264: same size, same frames with the same timestamps, the same
// display turn (frames reach `handler` as stored, unturned). Audio
// streams are copied packet for packet; other streams are left out. Throws MediaError when
// anything fails or is cancelled; `destination` may then hold a partial file.
void transcode(const QString& source, const QString& destination, const FrameHandler& handler,
               const Progress& progress = {});

}  // namespace zembra::VideoTranscoder
