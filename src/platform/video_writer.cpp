#include "platform/video_writer.h"

#include "platform/clip_output.h"

#include <cstring>

namespace zembra {
namespace {

QSize evenSize(const QSize& size)
{
    return QSize(size.width() + size.width() % 2, size.height() + size.height() % 2);
}

// The image with its last column and row repeated out to `target`.
QImage padded(const QImage& input, const QSize& target)
{
    const QImage image = input.convertToFormat(QImage::Format_RGB32);
    QImage out(target, QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < target.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(std::min(y, h - 1)));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        std::memcpy(to, from, size_t(w) * sizeof(QRgb));
        for (int x = w; x < target.width(); ++x)
            to[x] = from[w - 1];
    }
    return out;
}

}  // namespace

struct VideoWriter::State {
    QSize size;
    QSize encoded;
    Options options;
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    ClipOutput output;
    Ffmpeg::ScalerPtr scaler;

    State(const QString& path, const QSize& s, const Options& o) : size(s), options(o), output(path) {}
};

VideoWriter::VideoWriter(const QString& path, const QSize& size, const Options& options)
    : d(std::make_unique<State>(path, size, options))
{
    if (size.isEmpty() || options.timeScale <= 0 || options.frameDuration <= 0)
        throw MediaError(MediaError::Kind::encodeFailed, path, QStringLiteral("Invalid size or timing"));
    d->encoded = options.padOddToEven ? evenSize(size) : size;
    d->format = Ffmpeg::workingFormatFor(d->encoded.width(), d->encoded.height());
    ClipOutput::Video video;
    video.width = d->encoded.width();
    video.height = d->encoded.height();
    video.format = d->format;
    video.realtime = options.realtime;
    if (d->encoded != size) {
        // Players show width × aspect by height: the content's own proportions.
        av_reduce(&video.sampleAspect.num, &video.sampleAspect.den, qint64(size.width()) * d->encoded.height(),
                  qint64(d->encoded.width()) * size.height(), 1 << 30);
    }
    video.timeBase = AVRational{1, options.timeScale};
    video.frameRate = av_make_q(options.timeScale, options.frameDuration);
    video.quarterTurns = options.quarterTurns;
    d->output.addVideo(video);
    if (options.audioSampleRate > 0 && options.audioChannels > 0)
        d->output.addPcmAudio(options.audioSampleRate, options.audioChannels);
    if (options.fragmented)
        d->output.fragmentAtKeyFrames();
    d->output.begin();
}

VideoWriter::~VideoWriter() = default;

QSize VideoWriter::encodedSize() const
{
    return d->encoded;
}

void VideoWriter::writeFrame(const QImage& image, qint64 pts)
{
    QImage fitted = image.size() == d->size ? image : image.scaled(d->size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (d->encoded != d->size)
        fitted = padded(fitted, d->encoded);
    Ffmpeg::FramePtr frame = Ffmpeg::frameFromImage(fitted, d->format, false, d->scaler, d->options.realtime);
    frame->pts = pts;
    frame->pkt_duration = d->options.frameDuration;
    d->output.writeVideo(frame.get());
}

void VideoWriter::writeAudio(const qint16* interleaved, int sampleFrames)
{
    d->output.writeAudio(interleaved, sampleFrames);
}

void VideoWriter::finish()
{
    d->output.finish();
}

}  // namespace zembra
