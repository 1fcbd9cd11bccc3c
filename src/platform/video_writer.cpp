#include "platform/video_writer.h"

#include "platform/clip_output.h"

namespace zembra {

struct VideoWriter::State {
    QSize size;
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
    d->format = Ffmpeg::workingFormatFor(size.width(), size.height());
    ClipOutput::Video video;
    video.width = size.width();
    video.height = size.height();
    video.format = d->format;
    video.timeBase = AVRational{1, options.timeScale};
    video.frameRate = av_make_q(options.timeScale, options.frameDuration);
    video.quarterTurns = options.quarterTurns;
    d->output.addVideo(video);
    if (options.audioSampleRate > 0 && options.audioChannels > 0)
        d->output.addPcmAudio(options.audioSampleRate, options.audioChannels);
    d->output.begin();
}

VideoWriter::~VideoWriter() = default;

void VideoWriter::writeFrame(const QImage& image, qint64 pts)
{
    const QImage fitted = image.size() == d->size ? image : image.scaled(d->size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Ffmpeg::FramePtr frame = Ffmpeg::frameFromImage(fitted, d->format, false, d->scaler);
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
