#pragma once

// Private to the platform layer: the FFmpeg headers and small owners of FFmpeg objects.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/media_error.h"
#include "platform/video_planes.h"

#include <QImage>
#include <QString>

#include <memory>

namespace zembra::Ffmpeg {

struct InputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerDeleter>;

// Keeps FFmpeg to errors on stderr: failures reach callers as MediaError.
void quietLogs();

// Opens a clip as every reader does: the QuickTime demuxer over the file protocol only, so
// that no other demuxer (playlists, concatenation) or protocol is reached from the file's
// content or name. 0, or FFmpeg's (negative) error when it can't be opened.
int openMovie(const QString& path, InputPtr& format);

FramePtr newFrame();
PacketPtr newPacket();
QString errorText(int code);
// Throws MediaError of `kind` for `path` when `code` is an FFmpeg error (negative).
int check(int code, MediaError::Kind kind, const QString& path);

// Clockwise quarter turns (0…3) the stream's display matrix shows its frames with, to the
// nearest quarter; 0 without one.
int quarterTurns(const AVStream* stream);
// Gives `stream` a display matrix turning its frames `turns` quarters clockwise.
void setQuarterTurns(AVStream* stream, int turns);

// The planar YUV layouts frames are worked on and encoded in.
bool isWorkingFormat(AVPixelFormat format);
// 4:2:0 when both sides are even (what H.264 players expect), else 4:4:4.
AVPixelFormat workingFormatFor(int width, int height);
bool isFullRange(const AVFrame* frame);
// The frame's planes for in-place changes; the frame must be in a working format.
VideoPlanes planesOf(AVFrame* frame);

// Converts a QImage to a new frame of `format` at the image's size, tagged BT.709. `fast`
// takes the scaler's vectorised path with simpler chroma filtering, for live capture.
FramePtr frameFromImage(const QImage& image, AVPixelFormat format, bool fullRange, ScalerPtr& scaler, bool fast = false);
// Converts a decoded frame to an opaque RGB32 QImage, honouring its matrix and range. `fast`
// takes the scaler's vectorised path with simpler chroma filtering, for playback. A `size`
// other than the frame's scales it on the way (area-averaged when shrinking).
QImage imageFromFrame(const AVFrame* frame, ScalerPtr& scaler, bool fast = false, QSize size = {});

}  // namespace zembra::Ffmpeg
