/*
 * Wraps VideoReader for thumbnails. Each call opens the file afresh, and read failures become an
 * empty image or none instead of an exception.
 */
#include "platform/clip_frame_reader.h"

#include "platform/clip_probe.h"
#include "platform/media_error.h"
#include "platform/video_reader.h"

#include <QTransform>

#include <cmath>
#include <new>

namespace zembra::ClipFrameReader {

QImage frameAt(const QString& path, double seconds, QSize maxSize)
{
    try {
        VideoReader reader(path);
        const std::optional<VideoReader::Frame> frame = reader.frameAt(seconds);
        if (!frame)
            return {};
        QImage image = frame->image;
        // QTransform's positive angles turn clockwise in Qt's downward y axis, matching the
        // clockwise quarter turns.
        if (const int turns = reader.quarterTurns())
            image = image.transformed(QTransform().rotate(90.0 * turns));
        if (maxSize.isValid() && (image.width() > maxSize.width() || image.height() > maxSize.height())) {
            // For example, 1920×1080 fitted into 320×320 becomes 320×180. expandedTo keeps an
            // extremely thin frame at least one pixel on each side.
            const QSize fitted = image.size().scaled(maxSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        return image;
    } catch (const MediaError&) {
        return {};
    } catch (const std::bad_alloc&) {  // a frame too large to hold
        return {};
    }
}

std::optional<double> duration(const QString& path)
{
    try {
        // A video that reads but has no finite positive length falls through to none; only a throw
        // asks the sound track instead.
        const double seconds = VideoReader(path).duration();
        if (std::isfinite(seconds) && seconds > 0)
            return seconds;
    } catch (const MediaError&) {
        return ClipProbe::soundOnlyLength(path);
    }
    return std::nullopt;
}

}  // namespace zembra::ClipFrameReader
