/*
 * Thin helpers over FFmpeg used by the readers and writers: opening a movie limited to the local
 * file protocol and the mov demuxer, allocating frames and packets that throw std::bad_alloc
 * instead of returning null, turning negative codes into MediaError, and reading or writing the
 * display matrix as clockwise quarter turns. The two converters move pixels between QImage RGB32
 * and YUV frames through one swscale context that the caller keeps in a ScalerPtr. Each call
 * reuses that context or replaces it, so one ScalerPtr follows one stream of frames.
 */
#include "platform/ffmpeg_support.h"

#include <QFile>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace zembra::Ffmpeg {
namespace {

// Only the listed colour spaces get their own coefficients; untagged and other spaces fall back to
// swscale's default table.
int swsMatrix(AVColorSpace space)
{
    switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    default: return SWS_CS_DEFAULT;
    }
}

AVPixelFormat rgb32Format()
{
    // QImage::Format_RGB32 is a native-endian 0xffRRGGBB word per pixel.
    return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
}

}  // namespace

void quietLogs()
{
    static std::once_flag once;
    // call_once lets concurrent first opens from several threads set the level once; only errors
    // are printed afterwards.
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

int openMovie(const QString& path, InputPtr& format)
{
    quietLogs();
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    // The whitelist and the "file:" prefix keep the path from being read as any other protocol.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&context, ("file:" + QFile::encodeName(path)).constData(),
                                           av_find_input_format("mov"), &options);
    // The caller's pointer is replaced only on success; on failure the negative FFmpeg code is
    // returned and format is left as it was.
    av_dict_free(&options);
    if (opened >= 0)
        format.reset(context);
    return opened;
}

FramePtr newFrame()
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

PacketPtr newPacket()
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Non-negative codes pass straight through, so a call can be wrapped inline and its result still
// used.
int check(int code, MediaError::Kind kind, const QString& path)
{
    if (code < 0)
        throw MediaError(kind, path, errorText(code), code);
    return code;
}

int quarterTurns(const AVStream* stream)
{
    const auto* matrix = reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    const double degrees = av_display_rotation_get(matrix);  // counter-clockwise
    if (std::isnan(degrees))
        return 0;
    // The reader gives counter-clockwise degrees, so they are negated: 90 gives -1, and the line
    // below maps it to 3 clockwise turns.
    const long turns = std::lround(-degrees / 90.0);
    // In C++ the remainder of a negative number is negative, so 4 is added back to land in 0..3.
    return int(((turns % 4) + 4) % 4);
}

void setQuarterTurns(AVStream* stream, int turns)
{
    // The display matrix is 3x3 int32 values, which is why 9 are allocated.
    auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    if (!matrix)
        throw std::bad_alloc();
    // Unlike its reading counterpart, FFmpeg's setter takes the angle clockwise.
    av_display_rotation_set(matrix, 90.0 * turns);
}

bool isWorkingFormat(AVPixelFormat format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUV444P;
}

AVPixelFormat workingFormatFor(int width, int height)
{
    // 4:2:0 halves chroma both ways and needs even sides: 1920x1080 takes YUV420P, while 1921x1080
    // falls back to YUV444P.
    return width % 2 == 0 && height % 2 == 0 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
}

bool isFullRange(const AVFrame* frame)
{
    const auto format = AVPixelFormat(frame->format);
    // The J formats imply full range even when color_range is left unspecified.
    return frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P;
}

VideoPlanes planesOf(AVFrame* frame)
{
    VideoPlanes planes;
    planes.width = frame->width;
    planes.height = frame->height;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    // For 4:2:0 both shifts are 1; a format without a descriptor is treated as not subsampled.
    planes.chromaShiftX = desc ? desc->log2_chroma_w : 0;
    planes.chromaShiftY = desc ? desc->log2_chroma_h : 0;
    for (int i = 0; i < 3; ++i) {
        planes.data[i] = frame->data[i];
        planes.stride[i] = frame->linesize[i];
    }
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709: planes.matrix = VideoPlanes::Matrix::bt709; break;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: planes.matrix = VideoPlanes::Matrix::bt2020; break;
    default: planes.matrix = VideoPlanes::Matrix::bt601; break;  // what the scaler assumes untagged
    }
    planes.fullRange = isFullRange(frame);
    return planes;
}

FramePtr frameFromImage(const QImage& input, AVPixelFormat format, bool fullRange, ScalerPtr& scaler, bool fast)
{
    // Any input layout becomes RGB32 first, so the scaler is always set up from a single source
    // format.
    const QImage image = input.convertToFormat(QImage::Format_RGB32);
    FramePtr frame = newFrame();
    frame->format = format;
    frame->width = image.width();
    frame->height = image.height();
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::bad_alloc();
    const int flags = fast ? SWS_FAST_BILINEAR : SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
    // The old context is released into sws_getCachedContext, which reuses it when the sizes,
    // formats and flags match and otherwise makes a new one; the ScalerPtr then owns the result.
    scaler.reset(sws_getCachedContext(scaler.release(), image.width(), image.height(), rgb32Format(), image.width(), image.height(),
                                  format, flags, nullptr, nullptr, nullptr));
    if (!scaler)
        throw std::bad_alloc();
    // RGB input is read as full range; output uses BT.709 coefficients in the requested range,
    // with brightness 0 and contrast and saturation at 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709),
                             fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
    const uint8_t* source[1] = {image.constBits()};
    const int sourceStride[1] = {int(image.bytesPerLine())};
    sws_scale(scaler.get(), source, sourceStride, 0, image.height(), frame->data, frame->linesize);
    return frame;
}

namespace {

// The fast converter works in runs of 16 pixels and leaves the last few of a row that isn't
// a whole number of runs unwritten. It is given whole runs, reading into the padding that
// decoded planes carry, and the image shows only the frame's own width.
int fastWidth(const AVFrame* frame)
{
    // Rounds up to whole runs of 16: a width of 1918 gives 1920.
    const int padded = (frame->width + 15) & ~15;
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    // Zero means the run path is not taken; only the two working formats are known to carry the
    // padding it relies on.
    if (!layout || !isWorkingFormat(AVPixelFormat(frame->format)))
        return 0;
    const int chroma = AV_CEIL_RSHIFT(padded, layout->log2_chroma_w);
    // Every plane's stride must reach the padded width, chroma shifted the same way: 960 bytes for
    // 1920 in 4:2:0.
    return frame->linesize[0] >= padded && frame->linesize[1] >= chroma && frame->linesize[2] >= chroma ? padded : 0;
}

}  // namespace

QImage imageFromFrame(const AVFrame* frame, ScalerPtr& scaler, bool fast, QSize size)
{
    const QSize own(frame->width, frame->height);
    // An empty size means no scaling, so the frame's own size is used.
    if (size.isEmpty())
        size = own;
    const bool scaling = size != own;
    // The fast path's runs only matter where the scaler copies rows unscaled.
    const int runWidth = fast && !scaling ? fastWidth(frame) : 0;
    const bool runs = runWidth > 0;
    QImage image;
    if (runs) {
        const qsizetype stride = qsizetype(runWidth) * 4;
        // The row stride holds whole runs while the QImage spans only the frame's width; std::free
        // releases the buffer when the last copy of the image goes.
        auto* pixels = static_cast<uchar*>(std::malloc(size_t(stride) * frame->height));
        if (!pixels)
            return {};
        image = QImage(pixels, frame->width, frame->height, stride, QImage::Format_RGB32, std::free, pixels);
    } else {
        image = QImage(size, QImage::Format_RGB32);
    }
    if (image.isNull())
        return {};
    const int sourceWidth = runs ? runWidth : frame->width;
    const int targetWidth = runs ? runWidth : size.width();
    // Shrinking averages areas (a pixel of the result stands for several); the sharper
    // filters only pay where every pixel is kept.
    const int flags = scaling ? (fast ? SWS_AREA : SWS_BICUBIC | SWS_ACCURATE_RND)
                              : (fast ? SWS_FAST_BILINEAR : SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT);
    scaler.reset(sws_getCachedContext(scaler.release(), sourceWidth, frame->height, AVPixelFormat(frame->format),
                                      targetWidth, size.height(), rgb32Format(), flags, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    // Input coefficients and range follow the frame's tags; the RGB output is full range.
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(swsMatrix(frame->colorspace)), isFullRange(frame) ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    uint8_t* target[1] = {bits};
    const int targetStride[1] = {int(stride)};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, target, targetStride);
    // The scaler leaves the padding byte as it finds it; RGB32 wants it opaque.
    const int width = image.width(), height = image.height();
    // Every pixel's top byte is forced to 0xff, since the scaler leaves the padding byte as it
    // found it.
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(bits + y * stride);
        for (int x = 0; x < width; ++x)
            row[x] |= 0xff000000u;
    }
    return image;
}

}  // namespace zembra::Ffmpeg
