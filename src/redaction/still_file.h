#pragma once

#include <QImage>
#include <QString>

// Reading and writing the still images the renderers work on, through the one PNG codec
// (platform/png_codec.h) that also serves thumbnails and exported frames.
namespace zembra::StillFile {

// Decodes an image file, judging the format by its content rather than its name
// (a JPEG saved as ".png" still reads). Null when the file can't be read or decoded.
QImage read(const QString& path);

// The same from bytes in memory.
QImage decode(const QByteArray& data);

// PNG bytes of the image; empty when it can't be encoded.
QByteArray encodePng(const QImage& image);

// Encodes as PNG and replaces `path` through a temporary file in the same folder, so a
// failed write leaves the old file whole. False when encoding or writing fails.
bool writePng(const QImage& image, const QString& path);

}  // namespace zembra::StillFile
