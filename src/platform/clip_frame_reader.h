#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

// A clip's picture and length for thumbnails, read through VideoReader (QuickTime files only).
// Files that can't be read give nothing rather than an error.
namespace zembra::ClipFrameReader {

// The frame shown at `seconds` (the last one starting at or before it; the first frame when
// none does), turned as the track's display matrix says, and scaled down to fit `maxSize`
// as shown with its proportions kept. Null when the file has no decodable video.
QImage frameAt(const QString& path, double seconds, QSize maxSize);

// The clip's length in seconds (its video track's, else the container's; for a clip of sound
// alone, its sound's); absent when unknown.
std::optional<double> duration(const QString& path);

}  // namespace zembra::ClipFrameReader
