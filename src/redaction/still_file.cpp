/*
 * Reads and writes stills. Reading loads the file's bytes and decodes them. PNG data goes to the
 * shared codec, and anything else goes to Qt's image reader, which judges the format from the
 * bytes. Writing encodes first and never touches the disk when encoding gives nothing.
 */
#include "redaction/still_file.h"

#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/png_codec.h"

#include <QBuffer>
#include <QImageReader>

namespace zembra::StillFile {

QImage read(const QString& path)
{
    QByteArray data;
    try {
        data = FileSystem::readFile(path);
    } catch (const FileError&) {
        // A file error becomes a null image, the same result as bytes that don't decode.
        return {};
    }
    return decode(data);
}

QImage decode(const QByteArray& data)
{
    if (PngCodec::isPng(data))
        return PngCodec::decode(data);
    // QBuffer takes a non-const byte array, so the data is copied first.
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

QByteArray encodePng(const QImage& image)
{
    return PngCodec::encode(image);
}

bool writePng(const QImage& image, const QString& path)
{
    const QByteArray data = encodePng(image);
    // Empty bytes mean encoding failed. Stopping here keeps the old file in place.
    if (data.isEmpty())
        return false;
    try {
        FileSystem::writeFileAtomically(path, data);
    } catch (const FileError&) {
        return false;
    }
    return true;
}

}  // namespace zembra::StillFile
