/*
 * Re-encodes a clip's video by decoding it through ClipInput, handing each frame to the caller's
 * handler and encoding the result through ClipOutput, while audio packets are copied unchanged.
 * The first decoded frame fixes the output's size, pixel layout and colour tags through
 * FrameShaper; only then are the streams added and the file begun, so audio packets that arrive
 * earlier are held back. For each frame the timestamp is checked, then the frame is shaped,
 * handled, written and reported to the progress callback, in that order.
 */
#include "platform/video_transcoder.h"

#include "platform/clip_input.h"
#include "platform/clip_output.h"

#include <vector>

namespace zembra::VideoTranscoder {

using Kind = MediaError::Kind;

namespace {

// The JPEG-range layouts are the plain ones with a full-range tag.
void untagJpegFormat(AVFrame* frame)
{
    // Without this step a YUVJ420P frame would never equal the shaper's YUV420P layout and would
    // go through the scaler; with it, an even-sized YUVJ420P frame passes straight through as
    // YUV420P marked full range.
    if (frame->format == AV_PIX_FMT_YUVJ420P || frame->format == AV_PIX_FMT_YUVJ444P) {
        frame->format = frame->format == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
        frame->color_range = AVCOL_RANGE_JPEG;
    }
}

// A format with no descriptor counts as not RGB.
bool isRgb(AVPixelFormat format)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
}

// Frames as the encoder takes them: decoded frames already in the working layout are made
// writable (the decoder may still reference them), others are converted.
class FrameShaper {
public:
    FrameShaper(const AVFrame* first, const QString& path) : path_(path)
    {
        width_ = first->width;
        height_ = first->height;
        const auto format = AVPixelFormat(first->format);
        rgbSource_ = isRgb(format);
        // 4:4:4 sources keep their layout. 4:2:0 is kept only when both sides are even. Anything
        // else, such as RGB or 4:2:2, gets the layout that Ffmpeg::workingFormatFor picks for the
        // size.
        if (format == AV_PIX_FMT_YUV444P)
            format_ = format;
        else if (format == AV_PIX_FMT_YUV420P && width_ % 2 == 0 && height_ % 2 == 0)
            format_ = format;
        else
            format_ = Ffmpeg::workingFormatFor(width_, height_);
        // RGB sources have no YUV tags of their own, so they are marked limited-range BT.709; YUV
        // sources keep their own range, matrix, primaries and transfer.
        fullRange_ = !rgbSource_ && Ffmpeg::isFullRange(first);
        colorspace_ = rgbSource_ ? AVCOL_SPC_BT709 : first->colorspace;
        primaries_ = rgbSource_ ? AVCOL_PRI_BT709 : first->color_primaries;
        transfer_ = rgbSource_ ? AVCOL_TRC_BT709 : first->color_trc;
    }

    ClipOutput::Video settings(const ClipInput& input) const
    {
        ClipOutput::Video video;
        video.width = width_;
        video.height = height_;
        video.format = format_;
        video.fullRange = fullRange_;
        video.colorspace = colorspace_;
        video.primaries = primaries_;
        video.transfer = transfer_;
        video.timeBase = input.video()->time_base;
        video.frameRate = av_guess_frame_rate(input.format(), input.video(), nullptr);
        video.sampleAspect = input.video()->sample_aspect_ratio;
        // Frames stay as stored; players keep turning them as before.
        video.quarterTurns = Ffmpeg::quarterTurns(input.video());
        return video;
    }

    AVFrame* shape(AVFrame* frame)
    {
        // This is the pass-through path. av_frame_make_writable copies the buffers first when they
        // are shared, so the handler's in-place changes never reach a frame the decoder still
        // holds.
        if (frame->format == format_ && frame->width == width_ && frame->height == height_) {
            Ffmpeg::check(av_frame_make_writable(frame), Kind::decodeFailed, path_);
            tag(frame);
            return frame;
        }
        // One converted frame is allocated on first need and then reused, so the returned pointer
        // is valid only until the next call.
        if (!converted_) {
            converted_ = Ffmpeg::newFrame();
            converted_->format = format_;
            converted_->width = width_;
            converted_->height = height_;
            Ffmpeg::check(av_frame_get_buffer(converted_.get(), 0), Kind::decodeFailed, path_);
        }
        // A cached context is kept while the source format and size stay the same. A frame whose
        // size changed mid-clip is scaled to the first frame's size.
        scaler_.reset(sws_getCachedContext(scaler_.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                           width_, height_, format_, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr,
                                           nullptr));
        if (!scaler_)
            throw MediaError(Kind::decodeFailed, path_, QStringLiteral("Unsupported frame format"));
        // Input is read as full range for RGB or for a full-range frame, and output uses the range
        // chosen at construction. Both sides use BT.709 coefficients when the output is tagged
        // BT.709, otherwise swscale's default.
        const int* table = sws_getCoefficients(colorspace_ == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
        sws_setColorspaceDetails(scaler_.get(), table, rgbSource_ || Ffmpeg::isFullRange(frame), table, fullRange_, 0,
                                 1 << 16, 1 << 16);
        sws_scale(scaler_.get(), frame->data, frame->linesize, 0, frame->height, converted_->data, converted_->linesize);
        Ffmpeg::check(av_frame_copy_props(converted_.get(), frame), Kind::decodeFailed, path_);
        tag(converted_.get());
        return converted_.get();
    }

private:
    void tag(AVFrame* frame) const
    {
        frame->color_range = fullRange_ ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        frame->colorspace = colorspace_;
        frame->color_primaries = primaries_;
        frame->color_trc = transfer_;
    }

    QString path_;
    int width_ = 0;
    int height_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_YUV420P;
    bool rgbSource_ = false;
    bool fullRange_ = false;
    AVColorSpace colorspace_ = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries_ = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer_ = AVCOL_TRC_UNSPECIFIED;
    Ffmpeg::FramePtr converted_;
    Ffmpeg::ScalerPtr scaler_;
};

}  // namespace

void transcode(const QString& source, const QString& destination, const FrameHandler& handler, const Progress& progress)
{
    ClipInput input(source);
    ClipOutput output(destination);
    AVFormatContext* format = input.format();

    // Audio is copied; packets read before the first frame wait until the file is begun.
    std::vector<int> copyTo(format->nb_streams, -1);
    std::vector<Ffmpeg::PacketPtr> early;
    bool begun = false;
    const auto other = [&](AVPacket* packet) {
        const AVStream* stream = format->streams[packet->stream_index];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            return;
        if (!begun) {
            // Each held packet is a clone that this vector owns; a failed clone throws bad_alloc
            // instead of dropping audio.
            early.emplace_back(av_packet_clone(packet));
            if (!early.back())
                throw std::bad_alloc();
            return;
        }
        // copyTo maps an input stream index to its copy in the output. It is filled before begun
        // is set, so every audio index is valid here.
        output.writeCopy(packet, stream->time_base, copyTo[packet->stream_index]);
    };

    std::optional<FrameShaper> shaper;
    Ffmpeg::FramePtr frame = Ffmpeg::newFrame();
    const double duration = input.duration();
    int64_t lastPts = AV_NOPTS_VALUE;
    double firstTime = 0;
    while (input.next(frame.get(), other)) {
        untagJpegFormat(frame.get());
        // Only the first frame builds the shaper. The video stream is added, then the audio
        // copies, then the header is written and the held packets are flushed in arrival order.
        if (!shaper) {
            shaper.emplace(frame.get(), source);
            output.addVideo(shaper->settings(input));
            for (unsigned i = 0; i < format->nb_streams; ++i)
                if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                    copyTo[i] = output.addCopy(format->streams[i]);
            output.begin();
            begun = true;
            for (Ffmpeg::PacketPtr& packet : early)
                output.writeCopy(packet.get(), format->streams[packet->stream_index]->time_base,
                                 copyTo[packet->stream_index]);
            early.clear();
        }
        // A missing timestamp is made up: 0 for the first frame, otherwise the previous one plus
        // the frame's duration, at least one tick. For example, a previous 1000 with no duration
        // gives 1001.
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = lastPts == AV_NOPTS_VALUE ? 0 : lastPts + std::max<int64_t>(1, frame->pkt_duration);
        // An equal or earlier timestamp fails the export rather than being reordered or dropped.
        if (lastPts != AV_NOPTS_VALUE && pts <= lastPts)
            throw MediaError(Kind::decodeFailed, source, QStringLiteral("Frames out of order"));
        if (lastPts == AV_NOPTS_VALUE)
            firstTime = input.seconds(pts);
        lastPts = pts;

        AVFrame* shaped = shaper->shape(frame.get());
        VideoPlanes planes = Ffmpeg::planesOf(shaped);
        if (!handler(planes))
            throw MediaError(Kind::frameFailed, source, QString());
        // The copied or decoded pts may be unset or may differ from the best-effort value, so the
        // checked timestamp is written over it.
        shaped->pts = pts;
        output.writeVideo(shaped);
        av_frame_unref(frame.get());
        // Progress counts from the first frame's time. A clip starting at 0.5 s with a 10 s
        // duration reports 0.5 at a frame timed 5.5 s; an unknown duration reports 0 throughout.
        if (progress && !progress(duration > 0 ? std::clamp((input.seconds(pts) - firstTime) / duration, 0.0, 1.0) : 0.0))
            throw MediaError(Kind::cancelled, destination, QString());
    }
    if (!shaper)
        throw MediaError(Kind::noVideo, source, QStringLiteral("No frame could be decoded"));
    output.finish();
}

}  // namespace zembra::VideoTranscoder
