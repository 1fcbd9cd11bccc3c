/*
 * Writes a QuickTime movie through libavformat in a fixed order. Streams are added first (an
 * encoded H.264 video, copied streams, PCM audio); then begin() opens the file and writes the
 * header, frames and packets go through the interleaver, and finish() flushes the encoders and
 * writes the trailer. send() is the shared path from an encoder to the file: it drops late warm-up
 * output and fills in frame durations the encoder left out. After a warm-up, the first frame
 * written is forced to be a key frame.
 */
#include "platform/clip_output.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace zembra {

using Kind = MediaError::Kind;

namespace {

// High quality for re-encoded footage; a preset fast enough to bake in real time.
constexpr const char* kQuality = "18";
constexpr const char* kPreset = "veryfast";
// Live capture must encode a phone-sized frame well inside a 30 fps frame interval on two cores.
constexpr const char* kRealtimePreset = "ultrafast";

}  // namespace

ClipOutput::ClipOutput(const QString& path) : path_(path)
{
    Ffmpeg::quietLogs();
    // Only the "mov" muxer is chosen here; the file itself is opened by begin().
    Ffmpeg::check(avformat_alloc_output_context2(&format_, nullptr, "mov", nullptr), Kind::writeFailed, path);
}

ClipOutput::~ClipOutput()
{
    // pb is open only between begin() and finish(), so this closes a file left unfinished.
    if (format_ && open_)
        avio_closep(&format_->pb);
    avformat_free_context(format_);
}

void ClipOutput::addVideo(const Video& video)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        throw MediaError(Kind::encodeFailed, path_, QStringLiteral("No H.264 encoder is installed"));
    video_.reset(avcodec_alloc_context3(codec));
    if (!video_)
        throw std::bad_alloc();
    AVCodecContext* c = video_.get();
    c->width = video.width;
    c->height = video.height;
    c->pix_fmt = video.format;
    c->color_range = video.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    c->colorspace = video.colorspace;
    c->color_primaries = video.primaries;
    c->color_trc = video.transfer;
    c->time_base = video.timeBase;
    c->framerate = video.frameRate;
    c->sample_aspect_ratio = video.sampleAspect;
    c->thread_count = 0;
    // A key frame every second bounds what an exact seek decodes (the encoder's own default
    // is one every 250 frames).
    const double fps = video.frameRate.num > 0 && video.frameRate.den > 0 ? av_q2d(video.frameRate) : 30.0;
    // For example, 29.97 fps rounds to a key frame every 30 frames, 120 fps to one every 120
    // frames, and anything above 250 is held at 250. An unknown rate counts as 30.
    c->gop_size = std::clamp(int(std::lround(fps)), 1, 250);
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "crf", kQuality, 0);
    // A frame asked to be a key frame starts afresh (IDR): nothing after it refers to earlier frames.
    av_opt_set(c->priv_data, "forced-idr", "1", 0);
    av_opt_set(c->priv_data, "preset", video.realtime ? kRealtimePreset : kPreset, 0);
    Ffmpeg::check(avcodec_open2(c, codec, nullptr), Kind::encodeFailed, path_);

    videoStream_ = avformat_new_stream(format_, nullptr);
    if (!videoStream_)
        throw std::bad_alloc();
    videoStream_->time_base = video.timeBase;
    videoStream_->avg_frame_rate = video.frameRate;
    videoStream_->sample_aspect_ratio = video.sampleAspect;
    // A multiple of four is no turn at all, so no display matrix is written.
    if (video.quarterTurns % 4 != 0)
        Ffmpeg::setQuarterTurns(videoStream_, video.quarterTurns);
    Ffmpeg::check(avcodec_parameters_from_context(videoStream_->codecpar, c), Kind::encodeFailed, path_);
}

int ClipOutput::addCopy(const AVStream* source)
{
    AVStream* stream = avformat_new_stream(format_, nullptr);
    if (!stream)
        throw std::bad_alloc();
    Ffmpeg::check(avcodec_parameters_copy(stream->codecpar, source->codecpar), Kind::writeFailed, path_);
    // The source container's tag is cleared so the muxer picks the tag it uses for this codec.
    stream->codecpar->codec_tag = 0;
    stream->time_base = source->time_base;
    stream->disposition = source->disposition;
    av_dict_copy(&stream->metadata, source->metadata, 0);
    return stream->index;
}

void ClipOutput::addPcmAudio(int sampleRate, int channels)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!codec)
        throw MediaError(Kind::encodeFailed, path_, QStringLiteral("No PCM encoder"));
    audio_.reset(avcodec_alloc_context3(codec));
    if (!audio_)
        throw std::bad_alloc();
    AVCodecContext* c = audio_.get();
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = sampleRate;
    av_channel_layout_default(&c->ch_layout, channels);
    // A 1/sampleRate time base makes each frame's pts the index of its first sample, which is how
    // writeAudio counts them.
    c->time_base = AVRational{1, sampleRate};
    Ffmpeg::check(avcodec_open2(c, codec, nullptr), Kind::encodeFailed, path_);
    audioStream_ = avformat_new_stream(format_, nullptr);
    if (!audioStream_)
        throw std::bad_alloc();
    audioStream_->time_base = c->time_base;
    Ffmpeg::check(avcodec_parameters_from_context(audioStream_->codecpar, c), Kind::encodeFailed, path_);
}

void ClipOutput::begin(const QString& path)
{
    path_ = path;
    begin();
}

void ClipOutput::warmUp(AVFrame* frame)
{
    warmedUp_ = true;
    Ffmpeg::check(avcodec_send_frame(video_.get(), frame), Kind::encodeFailed, path_);
    // The output is discarded. Packets still inside the encoder come out later in send, where the
    // pts check drops them.
    while (avcodec_receive_packet(video_.get(), packet_.get()) == 0)
        av_packet_unref(packet_.get());
}

void ClipOutput::begin()
{
    // The "file:" prefix makes the name open as a plain local file even when it contains a colon.
    Ffmpeg::check(avio_open2(&format_->pb, ("file:" + QFile::encodeName(path_)).constData(), AVIO_FLAG_WRITE, nullptr, nullptr),
                  Kind::writeFailed, path_);
    open_ = true;
    AVDictionary* options = nullptr;
    if (fragmented_) {
        // frag_keyframe starts a fragment at each key frame, empty_moov writes a header without
        // sample tables, and the flush flag pushes each packet out as it is written.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov", 0);
        format_->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    }
    const int written = avformat_write_header(format_, &options);
    av_dict_free(&options);
    // The options are freed before the check, so a failed header does not leak them.
    Ffmpeg::check(written, Kind::writeFailed, path_);
}

void ClipOutput::writeVideo(AVFrame* frame)
{
    // Durations are kept by pts because packets can leave the encoder in another order and without
    // durations; send matches them back by pts.
    if (frame->pkt_duration > 0)
        durations_[frame->pts] = frame->pkt_duration;
    // NONE lets the encoder choose the frame type; only the first frame after a warm-up is forced
    // to I, and with forced-idr that makes it an IDR.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    // Without a warm-up firstVideoPts_ stays unset, and send drops nothing.
    if (warmedUp_ && firstVideoPts_ == AV_NOPTS_VALUE) {
        firstVideoPts_ = frame->pts;
        frame->pict_type = AV_PICTURE_TYPE_I;
    }
    send(video_.get(), videoStream_, frame);
}

void ClipOutput::writeAudio(const qint16* interleaved, int sampleFrames)
{
    if (!audio_)
        throw MediaError(Kind::encodeFailed, path_, QStringLiteral("The clip has no audio track"));
    Ffmpeg::FramePtr frame = Ffmpeg::newFrame();
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = sampleFrames;
    frame->sample_rate = audio_->sample_rate;
    Ffmpeg::check(av_channel_layout_copy(&frame->ch_layout, &audio_->ch_layout), Kind::encodeFailed, path_);
    Ffmpeg::check(av_frame_get_buffer(frame.get(), 0), Kind::encodeFailed, path_);
    // One interleaved plane of sampleFrames × channels × 2 bytes is copied, for example 4096 bytes
    // for 1024 stereo sample frames.
    memcpy(frame->data[0], interleaved, size_t(sampleFrames) * audio_->ch_layout.nb_channels * sizeof(qint16));
    // The pts counts samples since the first write, so audio timing starts at zero however video
    // is timed.
    frame->pts = audioSamples_;
    audioSamples_ += sampleFrames;
    send(audio_.get(), audioStream_, frame.get());
}

void ClipOutput::writeCopy(AVPacket* packet, AVRational timeBase, int streamIndex)
{
    AVStream* stream = format_->streams[streamIndex];
    // The packet is moved from its source time base to this stream's. pos -1 drops the byte offset
    // it had in its own file.
    av_packet_rescale_ts(packet, timeBase, stream->time_base);
    packet->stream_index = streamIndex;
    packet->pos = -1;
    Ffmpeg::check(av_interleaved_write_frame(format_, packet), Kind::writeFailed, path_);
}

void ClipOutput::send(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame)
{
    Ffmpeg::check(avcodec_send_frame(encoder, frame), Kind::encodeFailed, path_);
    for (;;) {
        const int received = avcodec_receive_packet(encoder, packet_.get());
        // EAGAIN means the encoder wants more frames; EOF means it was drained by a null frame.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        Ffmpeg::check(received, Kind::encodeFailed, path_);
        if (encoder == video_.get() && firstVideoPts_ != AV_NOPTS_VALUE && packet_->pts < firstVideoPts_) {
            av_packet_unref(packet_.get());  // a warm-up frame, coming out late
            continue;
        }
        if (encoder == video_.get() && packet_->duration == 0) {
            const auto known = durations_.find(packet_->pts);
            if (known != durations_.end()) {
                packet_->duration = known->second;
                durations_.erase(known);
            }
        }
        // The stream's time base can differ from the encoder's once the header is written, so each
        // packet is rescaled before it is muxed.
        av_packet_rescale_ts(packet_.get(), encoder->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        Ffmpeg::check(av_interleaved_write_frame(format_, packet_.get()), Kind::writeFailed, path_);
    }
}

void ClipOutput::finish()
{
    // A null frame puts each encoder into draining, and send writes everything it still holds.
    if (video_)
        send(video_.get(), videoStream_, nullptr);
    if (audio_)
        send(audio_.get(), audioStream_, nullptr);
    Ffmpeg::check(av_write_trailer(format_), Kind::writeFailed, path_);
    // open_ is cleared before closing, so the destructor never closes pb a second time, even when
    // avio_closep fails.
    open_ = false;
    Ffmpeg::check(avio_closep(&format_->pb), Kind::writeFailed, path_);
}

}  // namespace zembra
