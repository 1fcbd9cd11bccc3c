/*
 * Turns images into an H.264 movie through ClipOutput. On construction, State checks size and
 * timing, picks the encoded size and layout, and adds the streams; the file is then begun either
 * at once or later by open(). Each image is fitted to the given size with black bars, padded to
 * the encoded size when odd sides are evened, converted with a scaler kept across frames, and
 * stamped with its pts and the frame duration.
 */
#include "platform/video_writer.h"

#include "platform/clip_output.h"

#include <QPainter>

#include <cstring>

namespace zembra {
namespace {

QSize evenSize(const QSize& size)
{
    // Adds one to each odd side: 641×481 becomes 642×482.
    return QSize(size.width() + size.width() % 2, size.height() + size.height() % 2);
}

// The image with its last column and row repeated out to `target`.
QImage padded(const QImage& input, const QSize& target)
{
    // The last row and column are read, so the input must not be empty. Each target row copies its
    // source row, or the last row once past the image, then repeats the final pixel across the
    // extra columns.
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

// The image scaled to fit `target` whole, keeping its proportions, centred on black: a source
// that changed size mid-clip is shown as it is, never stretched.
QImage fittedWithBars(const QImage& image, const QSize& target)
{
    // For example, 800×600 fitted into 640×360 scales to 480×360 and is drawn 80 pixels from the
    // left.
    const QImage scaled = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.size() == target)
        return scaled;
    QImage out(target, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    painter.drawImage((target.width() - scaled.width()) / 2, (target.height() - scaled.height()) / 2, scaled);
    return out;
}

}  // namespace

struct VideoWriter::State {
    QString path;
    QSize size;
    QSize encoded;
    Options options;
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    ClipOutput output;
    Ffmpeg::ScalerPtr scaler;

    State(const QString& p, const QSize& s, const Options& o) : path(p), size(s), options(o), output(p) { setUp(); }

    void setUp();
    // The image as a frame in the encoder's format, at `pts`.
    Ffmpeg::FramePtr toFrame(const QImage& image, qint64 pts);
};

VideoWriter::VideoWriter(const QString& path, const QSize& size, const Options& options)
    : d(std::make_unique<State>(path, size, options))
{
    // This constructor writes the header at once, after setUp has added every stream.
    d->output.begin();
}

VideoWriter::VideoWriter(const QSize& size, const Options& options) : d(std::make_unique<State>(QString(), size, options))
{
}

void VideoWriter::State::setUp()
{
    if (size.isEmpty() || options.timeScale <= 0 || options.frameDuration <= 0)
        throw MediaError(MediaError::Kind::encodeFailed, path, QStringLiteral("Invalid size or timing"));
    encoded = options.padOddToEven ? evenSize(size) : size;
    format = Ffmpeg::workingFormatFor(encoded.width(), encoded.height());
    ClipOutput::Video video;
    video.width = encoded.width();
    video.height = encoded.height();
    video.format = format;
    video.realtime = options.realtime;
    // For example, 641×480 padded to 642×480 gets a sample aspect of 641/642, so players show it
    // 641 pixels wide.
    if (encoded != size) {
        // Players show width × aspect by height: the content's own proportions.
        av_reduce(&video.sampleAspect.num, &video.sampleAspect.den, qint64(size.width()) * encoded.height(),
                  qint64(encoded.width()) * size.height(), 1 << 30);
    }
    // Timestamps are in ticks of 1/timeScale; the defaults of 600 and 20 give 30 frames a second.
    video.timeBase = AVRational{1, options.timeScale};
    video.frameRate = av_make_q(options.timeScale, options.frameDuration);
    video.quarterTurns = options.quarterTurns;
    output.addVideo(video);
    // An audio track is added only when both the rate and the channel count are positive.
    if (options.audioSampleRate > 0 && options.audioChannels > 0)
        output.addPcmAudio(options.audioSampleRate, options.audioChannels);
    if (options.fragmented)
        output.fragmentAtKeyFrames();
}

// For example, three warm-up frames of 20 ticks are stamped −60, −40 and −20.
void VideoWriter::warmUp(const QImage& sample, int frames)
{
    for (int i = 0; i < frames; ++i) {
        // Just before the movie's time line, so that it runs on evenly into the first frame.
        Ffmpeg::FramePtr frame = d->toFrame(sample, qint64(i - frames) * d->options.frameDuration);
        d->output.warmUp(frame.get());
    }
}

void VideoWriter::open(const QString& path)
{
    d->path = path;
    d->output.begin(path);
}

VideoWriter::~VideoWriter() = default;

QSize VideoWriter::encodedSize() const
{
    return d->encoded;
}

Ffmpeg::FramePtr VideoWriter::State::toFrame(const QImage& image, qint64 pts)
{
    // Fitting comes before padding, so the repeated edge is taken from the fitted image, bars
    // included.
    QImage fitted = image.size() == size ? image : fittedWithBars(image, size);
    if (encoded != size)
        fitted = padded(fitted, encoded);
    // The scaler lives in State and is passed in each time, so conversion reuses it across frames.
    Ffmpeg::FramePtr frame = Ffmpeg::frameFromImage(fitted, format, false, scaler, options.realtime);
    frame->pts = pts;
    frame->pkt_duration = options.frameDuration;
    return frame;
}

void VideoWriter::writeFrame(const QImage& image, qint64 pts)
{
    Ffmpeg::FramePtr frame = d->toFrame(image, pts);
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
