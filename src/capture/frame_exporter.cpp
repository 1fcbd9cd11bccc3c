#include "capture/frame_exporter.h"

#include "platform/png_codec.h"

#include <QColorSpace>

namespace zembra::FrameExporter {

QByteArray pngData(const QImage& frame)
{
    if (frame.isNull())
        return {};
    if (frame.colorSpace().isValid())
        return PngCodec::encode(frame);
    // Screens of phones and emulators are sRGB content; say so rather than leave it to the reader.
    QImage tagged = frame;
    tagged.setColorSpace(QColorSpace::SRgb);
    return PngCodec::encode(tagged);
}

}  // namespace zembra::FrameExporter
