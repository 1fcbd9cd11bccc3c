#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

// Reads a clip's picture and length through FFmpeg, for thumbnails of clips.
namespace zembra::ClipFrameReader {

// The frame shown at `seconds` (the last one starting at or before it; the first frame when
// none does), turned as the track's display matrix says, and scaled down to fit `maxSize`
// as shown with its proportions kept. Null when the file has no decodable video.
QImage frameAt(const QString& path, double seconds, QSize maxSize);

// The clip's length in seconds as its container records it; absent when unknown or not finite.
std::optional<double> duration(const QString& path);

}  // namespace zembra::ClipFrameReader
