/*
 * Encodes a list of solid colours as MPEG-4 video in a QuickTime container through FFmpeg. It
 * opens the muxer and encoder, optionally tags a rotation matrix, and fills one YUV 4:2:0 frame
 * per colour. Every packet is drained before the trailer is written. check turns any negative
 * FFmpeg result into std::runtime_error.
 */
#include "support/colour_clip_writer.h"

#include <QFile>

#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

namespace zembra::test {
namespace {

// FFmpeg reports errors as negative codes; the message names only the step that failed.
void check(int result, const char* what)
{
    if (result < 0)
        throw std::runtime_error(std::string("test clip: ") + what + " failed");
}

}  // namespace

void writeColourClip(const QString& path, QSize size, int fps, const std::vector<QColor>& frames, int rotationDegrees)
{
    const QByteArray file = QFile::encodeName(path);
    AVFormatContext* out = nullptr;
    check(avformat_alloc_output_context2(&out, nullptr, "mov", file.constData()), "output");
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder)
        throw std::runtime_error("test clip: no MPEG-4 encoder");
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->width = size.width();
    codec->height = size.height();
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, fps};
    codec->framerate = AVRational{fps, 1};
    // gop_size 1 makes every frame a key frame, and qmax 3 keeps quantisation low so the decoded
    // colours stay close to the source.
    codec->gop_size = 1;
    codec->qmax = 3;
    // Formats that keep codec headers in the container need the encoder to put them in extradata
    // instead of the stream.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(codec, encoder, nullptr), "encoder");
    check(avcodec_parameters_from_context(stream->codecpar, codec), "parameters");
    stream->time_base = codec->time_base;
    if (rotationDegrees != 0) {
        // A display matrix is nine 32-bit values, hence 9 * 4 bytes.
        auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * 4));
        av_display_rotation_set(matrix, -rotationDegrees);  // the matrix turns counter-clockwise
    }
    check(avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE), "open");
    check(avformat_write_header(out, nullptr), "header");

    AVFrame* frame = av_frame_alloc();
    frame->format = codec->pix_fmt;
    frame->width = codec->width;
    frame->height = codec->height;
    check(av_frame_get_buffer(frame, 0), "frame");
    AVPacket* packet = av_packet_alloc();

    const auto flush = [&] {
        while (avcodec_receive_packet(codec, packet) == 0) {
            packet->duration = 1;  // else the last frame gets no time and falls outside the track
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(out, packet), "write");
        }
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        check(av_frame_make_writable(frame), "writable");
        const QColor c = frames[i];
        // BT.601 limited range, as the encoder expects.
        const int y = 16 + (65 * c.red() + 129 * c.green() + 25 * c.blue()) / 256;
        const int u = 128 + (-38 * c.red() - 74 * c.green() + 112 * c.blue()) / 256;
        const int v = 128 + (112 * c.red() - 94 * c.green() - 18 * c.blue()) / 256;
        for (int row = 0; row < frame->height; ++row)
            memset(frame->data[0] + row * frame->linesize[0], y, frame->width);
        // In 4:2:0 the chroma planes are half width and half height.
        for (int row = 0; row < frame->height / 2; ++row) {
            memset(frame->data[1] + row * frame->linesize[1], u, frame->width / 2);
            memset(frame->data[2] + row * frame->linesize[2], v, frame->width / 2);
        }
        // pts counts frames in a time base of 1/fps, so frame i shows at i / fps seconds.
        frame->pts = static_cast<int64_t>(i);
        check(avcodec_send_frame(codec, frame), "encode");
        flush();
    }
    // A null frame tells the encoder that no more input is coming, and the final flush writes what
    // it still held.
    check(avcodec_send_frame(codec, nullptr), "drain");
    flush();
    check(av_write_trailer(out), "trailer");

    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avio_closep(&out->pb);
    avformat_free_context(out);
}

}  // namespace zembra::test
