/*
 * Decodes the best audio stream of a movie whole and resamples it to 16-bit interleaved stereo at
 * sampleRate. Packets of that stream go to the decoder; drain pulls every frame the decoder has
 * ready, and convert appends the resampler's output to one growing byte array. At end of file the
 * decoder is flushed first, then the resampler. Any failure along the way gives none rather than
 * partial sound.
 */
#include "platform/clip_audio.h"

#include "platform/ffmpeg_support.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}


#include <algorithm>

namespace zembra::ClipAudio {

namespace {

struct ResamplerDeleter {
    // swr_free takes the address of a pointer and nulls it, so the deleter passes the address of
    // its own copy.
    void operator()(SwrContext* s) const { swr_free(&s); }
};
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerDeleter>;

// Appends what the resampler gives for `frame` (or what it still holds, for none).
bool convert(SwrContext* resampler, const AVFrame* frame, QByteArray& out)
{
    const int in = frame ? frame->nb_samples : 0;
    // The room counts samples held back from earlier input as well as the new ones. The buffer
    // grows by that bound and is then cut to what was made. For example, room 1024 reserves 4096
    // bytes, and 1000 made trims them to 4000.
    const int room = swr_get_out_samples(resampler, in);
    if (room < 0)
        return false;
    if (room == 0)
        return true;
    const qsizetype at = out.size();
    out.resize(at + qsizetype(room) * channels * 2);
    uint8_t* target = reinterpret_cast<uint8_t*>(out.data() + at);
    // A null frame passes no input, which makes the resampler flush the samples it still holds.
    const int made = swr_convert(resampler, &target, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, in);
    if (made < 0)
        return false;
    out.resize(at + qsizetype(made) * channels * 2);
    return true;
}

}  // namespace

std::optional<QByteArray> decode(const QString& path)
{
    Ffmpeg::InputPtr format;
    if (Ffmpeg::openMovie(path, format) < 0)
        return std::nullopt;
    AVFormatContext* const opened = format.get();
    if (avformat_find_stream_info(opened, nullptr) < 0)
        return std::nullopt;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(opened, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    // A found stream with no codec means no decoder is installed for it.
    if (index < 0 || !codec)
        return std::nullopt;
    const AVStream* stream = opened->streams[index];
    Ffmpeg::CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return std::nullopt;
    decoder->pkt_timebase = stream->time_base;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;

    AVChannelLayout inLayout{};
    // A decoder that reports no channel order gets the default layout for its channel count, at
    // least one, so the resampler always has an input layout.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, std::max(1, decoder->ch_layout.nb_channels));
    else if (av_channel_layout_copy(&inLayout, &decoder->ch_layout) < 0)
        return std::nullopt;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* made = nullptr;
    const int set = swr_alloc_set_opts2(&made, &stereo, AV_SAMPLE_FMT_S16, sampleRate, &inLayout, decoder->sample_fmt,
                                        decoder->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    // Ownership is taken before set is checked, so a context that was allocated but failed to set
    // up is still freed.
    ResamplerPtr resampler(made);
    if (set < 0 || swr_init(made) < 0)
        return std::nullopt;

    QByteArray pcm;
    // A track that starts after time zero is preceded by silence, so byte offsets are clip times.
    if (stream->start_time != AV_NOPTS_VALUE && stream->start_time > 0) {
        // For example, a start_time of 1000 in a 1/1000 time base is a 1 s lead: 48000 samples × 2
        // channels × 2 bytes = 192000 zero bytes.
        const double lead = stream->start_time * av_q2d(stream->time_base);
        pcm.fill('\0', qsizetype(lead * sampleRate) * channels * 2);
    }
    Ffmpeg::PacketPtr packet = Ffmpeg::newPacket();
    Ffmpeg::FramePtr frame = Ffmpeg::newFrame();
    const auto drain = [&] {
        for (;;) {
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            // EAGAIN (the decoder needs more input) and EOF (the decoder is fully drained) both
            // end the loop normally; any other negative is a failure.
            if (received < 0)
                return received == AVERROR(EAGAIN) || received == AVERROR_EOF;
            const bool ok = convert(made, frame.get(), pcm);
            // The same frame is reused for each receive, so it is unreferenced before the next
            // one.
            av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
    };
    while (av_read_frame(opened, packet.get()) >= 0) {
        if (packet->stream_index == index) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 || !drain())
                return std::nullopt;
        } else {
            av_packet_unref(packet.get());
        }
    }
    // A null packet switches the decoder to draining. drain then collects the rest until EOF, and
    // convert with no frame empties the resampler.
    avcodec_send_packet(decoder.get(), nullptr);
    if (!drain() || !convert(made, nullptr, pcm))
        return std::nullopt;
    // A stream that produced no samples and had no lead silence counts as having no sound.
    if (pcm.isEmpty())
        return std::nullopt;
    return pcm;
}

}  // namespace zembra::ClipAudio
