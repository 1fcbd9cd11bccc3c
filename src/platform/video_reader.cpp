#include "platform/video_reader.h"

#include "platform/clip_input.h"

namespace zembra {

struct VideoReader::State {
    ClipInput input;
    Ffmpeg::FramePtr frame = Ffmpeg::newFrame();
    Ffmpeg::FramePtr pending = Ffmpeg::newFrame();  // decoded ahead by frameAt
    bool hasPending = false;
    Ffmpeg::FramePtr last = Ffmpeg::newFrame();  // the one given out last, for current()
    Ffmpeg::ScalerPtr scaler;
    bool fast = false;
    QSize outputSize;

    explicit State(const QString& path) : input(path) {}

    // Decodes the next frame into `frame`; false at the end.
    bool decode()
    {
        av_frame_unref(frame.get());
        if (hasPending) {
            av_frame_move_ref(frame.get(), pending.get());
            hasPending = false;
            return true;
        }
        return input.next(frame.get());
    }

    Frame convert(const AVFrame* decoded)
    {
        Frame result{Ffmpeg::imageFromFrame(decoded, scaler, fast, outputSize),
                     input.seconds(decoded->best_effort_timestamp)};
        if (result.image.isNull())
            throw std::bad_alloc();
        if (decoded != last.get()) {
            av_frame_unref(last.get());
            if (av_frame_ref(last.get(), decoded) < 0)
                throw std::bad_alloc();
        }
        return result;
    }
};

VideoReader::VideoReader(const QString& path) : d(std::make_unique<State>(path)) {}

VideoReader::~VideoReader() = default;

QSize VideoReader::frameSize() const
{
    return QSize(d->input.video()->codecpar->width, d->input.video()->codecpar->height);
}

double VideoReader::duration() const
{
    return d->input.duration();
}

int VideoReader::audioStreamCount() const
{
    int count = 0;
    for (unsigned i = 0; i < d->input.format()->nb_streams; ++i)
        count += d->input.format()->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    return count;
}

int VideoReader::quarterTurns() const
{
    return Ffmpeg::quarterTurns(d->input.video());
}

void VideoReader::setFastConversion(bool fast)
{
    d->fast = fast;
}

void VideoReader::setOutputSize(QSize size)
{
    d->outputSize = size;
}

std::optional<VideoReader::Frame> VideoReader::current()
{
    if (!d->last->data[0])
        return std::nullopt;
    return d->convert(d->last.get());
}

std::optional<VideoReader::Frame> VideoReader::nextFrame()
{
    if (!d->decode())
        return std::nullopt;
    return d->convert(d->frame.get());
}

std::optional<VideoReader::Frame> VideoReader::frameAt(double seconds)
{
    // Within the key frame's run that reading is in, and ahead of it: decoding simply goes
    // on, which a scrub forward makes cheap. Anything else goes back to the key frame.
    const bool onward = d->hasPending && d->input.seconds(d->pending->best_effort_timestamp) <= seconds &&
                        d->input.sameKeyFrameRun(d->pending->best_effort_timestamp, seconds);
    if (!onward) {
        d->input.seek(seconds);
        d->hasPending = false;
    }
    // Decode up to the first frame shown after `seconds`; only the one shown is converted.
    Ffmpeg::FramePtr shown = Ffmpeg::newFrame();
    bool found = false;
    while (d->decode()) {
        if (found && d->input.seconds(d->frame->best_effort_timestamp) > seconds + 1e-9) {
            av_frame_move_ref(d->pending.get(), d->frame.get());
            d->hasPending = true;
            break;
        }
        av_frame_unref(shown.get());
        av_frame_move_ref(shown.get(), d->frame.get());
        found = true;
    }
    if (!found)
        return std::nullopt;
    return d->convert(shown.get());
}

}  // namespace zembra
