#pragma once

#include <QByteArray>
#include <QImage>

// One captured frame to the bytes of a PNG file.
namespace zembra::FrameExporter {

// The complete PNG at the frame's own pixel size, tagged sRGB when the frame carries no colour
// space of its own; empty when the frame is null or can't be encoded. Thread-safe; meant to run
// off the main thread.
QByteArray pngData(const QImage& frame);

}  // namespace zembra::FrameExporter
