#include "capture/frame_exporter.h"

#include "redaction/still_file.h"

#include <QColorSpace>

namespace zembra::FrameExporter {

QByteArray pngData(const QImage& frame)
{
    if (frame.isNull())
        return {};
    if (frame.colorSpace().isValid())
        return StillFile::encodePng(frame);
    // Screens of phones and emulators are sRGB content; say so rather than leave it to the reader.
    QImage tagged = frame;
    tagged.setColorSpace(QColorSpace::SRgb);
    return StillFile::encodePng(tagged);
}

}  // namespace zembra::FrameExporter
