#include "redaction/still_file.h"

#include "platform/file_error.h"
#include "platform/file_system.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace zembra::StillFile {

// zlib level 3 (Qt maps quality q to level (100 - q) * 9 / 91): screens compress almost as
// well as at the default level 6 in a fraction of the time.
constexpr int kPngQuality = 70;

QImage read(const QString& path)
{
    QByteArray data;
    try {
        data = FileSystem::readFile(path);
    } catch (const FileError&) {
        return {};
    }
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

QByteArray encodePng(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(kPngQuality);
    if (!writer.write(image))
        return {};
    return data;
}

bool writePng(const QImage& image, const QString& path)
{
    const QByteArray data = encodePng(image);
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
