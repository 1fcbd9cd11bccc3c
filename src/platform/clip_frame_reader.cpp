#include "platform/clip_frame_reader.h"

#include <QFile>
#include <QTransform>

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace zembra::ClipFrameReader {
namespace {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

Input open(const QString& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return nullptr;
    return Input(raw);
}

// Quarter turns clockwise that the display matrix asks for.
int quarterTurns(const AVStream* stream)
{
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    const double degrees = av_display_rotation_get(matrix);  // counter-clockwise
    if (std::isnan(degrees))
        return 0;
    const long turns = std::lround(-degrees / 90.0);
    return static_cast<int>(((turns % 4) + 4) % 4);
}

QImage toImage(const AVFrame* frame, QSize maxSize, int turns)
{
    const QSize stored(frame->width, frame->height);
    const QSize shown = turns % 2 ? stored.transposed() : stored;
    QSize fitted = shown;
    if (maxSize.isValid() && (shown.width() > maxSize.width() || shown.height() > maxSize.height()))
        fitted = shown.scaled(maxSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const QSize target = turns % 2 ? fitted.transposed() : fitted;

    SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                     target.width(), target.height(), AV_PIX_FMT_RGB0, SWS_AREA, nullptr, nullptr,
                                     nullptr);
    if (!sws)
        return {};
    QImage image(target, QImage::Format_RGBX8888);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    if (rows <= 0)
        return {};
    if (turns != 0)
        image = image.transformed(QTransform().rotate(90.0 * turns));
    return image;
}

}  // namespace

QImage frameAt(const QString& path, double seconds, QSize maxSize)
{
    Input input = open(path);
    if (!input)
        return {};
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return {};
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        return {};
    AVStream* stream = input->streams[index];

    Codec codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return {};

    const AVRational base = stream->time_base;
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const int64_t target = start + static_cast<int64_t>(std::llround(seconds * base.den / base.num));
    if (seconds > 0)
        av_seek_frame(input.get(), index, target, AVSEEK_FLAG_BACKWARD);

    Packet packet(av_packet_alloc());
    Frame decoded(av_frame_alloc());
    Frame best(av_frame_alloc());
    if (!packet || !decoded || !best)
        return {};
    bool haveBest = false;
    bool done = false;

    // Takes every frame the decoder has ready; stops at the first one past the time.
    const auto drain = [&] {
        while (!done && avcodec_receive_frame(codec.get(), decoded.get()) == 0) {
            const int64_t pts = decoded->best_effort_timestamp;
            const bool after = pts != AV_NOPTS_VALUE && pts > target;
            if (!after || !haveBest) {
                av_frame_unref(best.get());
                av_frame_move_ref(best.get(), decoded.get());
                haveBest = true;
            } else {
                av_frame_unref(decoded.get());
            }
            if (after)
                done = true;
        }
    };

    while (!done && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    if (!done) {
        avcodec_send_packet(codec.get(), nullptr);
        drain();
    }
    if (!haveBest)
        return {};
    return toImage(best.get(), maxSize, quarterTurns(stream));
}

std::optional<double> duration(const QString& path)
{
    Input input = open(path);
    if (!input)
        return std::nullopt;
    double seconds = NAN;
    if (input->duration != AV_NOPTS_VALUE) {
        seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    } else if (avformat_find_stream_info(input.get(), nullptr) >= 0 && input->duration != AV_NOPTS_VALUE) {
        seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    }
    if (!std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

}  // namespace zembra::ClipFrameReader
