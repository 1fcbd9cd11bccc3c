#include "redaction/video_composition.h"

#include "redaction/float_rows.h"
#include "redaction/gaussian_blur.h"
#include "redaction/image_redactor.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace zembra {

struct VideoComposition::Mask {
    QSize size;
    int chromaShift = 0;
    QImage luma;  // null when it could not be made
    QRect lumaZones;
    QImage chroma;  // the luma mask averaged down to the chroma planes' size
    QRect chromaZones;
};

namespace {

double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// The tint in the frame's own Y, Cb, Cr values. Blur, tint and blend are all affine, so
// doing them on YUV planes gives the frame the pixels of the same operations on RGB.
std::array<float, 3> tintInYuv(const RedactStyle& style, VideoPlanes::Matrix matrix, bool fullRange)
{
    double kr = 0.299, kb = 0.114;
    if (matrix == VideoPlanes::Matrix::bt709)
        kr = 0.2126, kb = 0.0722;
    else if (matrix == VideoPlanes::Matrix::bt2020)
        kr = 0.2627, kb = 0.0593;
    const double r = unit(style.red), g = unit(style.green), b = unit(style.blue);
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    const double cb = (b - y) / (2 * (1 - kb)), cr = (r - y) / (2 * (1 - kr));
    if (fullRange)
        return {float(255 * y), float(128 + 255 * cb), float(128 + 255 * cr)};
    return {float(16 + 219 * y), float(128 + 224 * cb), float(128 + 224 * cr)};
}

QImage shrinkMask(const QImage& mask, int shift)
{
    if (shift == 0)
        return mask;
    const int factor = 1 << shift;
    const int w = (mask.width() + factor - 1) / factor, h = (mask.height() + factor - 1) / factor;
    QImage small(w, h, QImage::Format_Grayscale8);
    if (small.isNull())
        return {};
    for (int y = 0; y < h; ++y) {
        uchar* out = small.scanLine(y);
        for (int x = 0; x < w; ++x) {
            int sum = 0, count = 0;
            for (int dy = 0; dy < factor && y * factor + dy < mask.height(); ++dy) {
                const uchar* row = mask.constScanLine(y * factor + dy);
                for (int dx = 0; dx < factor && x * factor + dx < mask.width(); ++dx, ++count)
                    sum += row[x * factor + dx];
            }
            out[x] = uchar((sum + count / 2) / count);
        }
    }
    return small;
}

// Frosts the zones of one plane in place. The blur reads the plane until it returns, so
// the result is gathered aside and copied in afterwards.
void frostPlane(uchar* data, qsizetype stride, int width, int height, double sigma, const QImage& mask, const QRect& zones,
                float tint, float alpha)
{
    if (zones.isEmpty())
        return;
    const int zw = zones.width();
    std::vector<uchar> frosted(size_t(zw) * zones.height());
    GaussianBlur::blur(data, stride, width, height, 1, sigma, zones, [&](int y, const float* blurred) {
        const uchar* in = data + y * stride + zones.left();
        uchar* out = frosted.data() + size_t(y - zones.top()) * zw;
        const uchar* m = mask.constScanLine(y) + zones.left();
        for (int x = 0; x < zw; ++x) {
            const float w = m[x] / 255.0f;
            out[x] = FloatRows::roundedByte((blurred[x] * (1 - alpha) + tint * alpha) * w + in[x] * (1 - w));
        }
    });
    for (int y = zones.top(); y <= zones.bottom(); ++y)
        std::copy_n(frosted.data() + size_t(y - zones.top()) * zw, zw, data + y * stride + zones.left());
}

}  // namespace

VideoComposition::VideoComposition(std::vector<RedactShape> shapes, const RedactStyle& style)
    : shapes_(std::move(shapes)), style_(style)
{
}

std::shared_ptr<const VideoComposition::Mask> VideoComposition::mask(const QSize& size, int chromaShift) const
{
    // Built under the lock: frames arriving together wait for one mask instead of each making one.
    QMutexLocker locker(&lock_);
    if (cached_ && cached_->size == size && cached_->chromaShift == chromaShift)
        return cached_;
    auto made = std::make_shared<Mask>();
    made->size = size;
    made->chromaShift = chromaShift;
    if (cached_ && cached_->size == size)
        made->luma = cached_->luma;
    else
        made->luma = ImageRedactor::maskImage(shapes_, size);
    if (made->luma.isNull())
        return nullptr;  // the earlier mask stays cached
    made->lumaZones = ImageRedactor::maskBounds(made->luma);
    made->chroma = shrinkMask(made->luma, chromaShift);
    if (made->chroma.isNull())
        return nullptr;
    made->chromaZones = ImageRedactor::maskBounds(made->chroma);
    cached_ = made;
    ++made_;
    return made;
}

QImage VideoComposition::apply(QImage frame, double scale) const
{
    const auto m = mask(frame.size(), 0);
    if (!m)
        return {};
    RedactStyle style = style_;
    if (std::isfinite(scale) && scale > 0)
        style.blur *= scale;
    return ImageRedactor::redactMasked(std::move(frame), m->luma, m->lumaZones, style);
}

bool VideoComposition::apply(VideoPlanes& frame) const
{
    // Chroma planes are frosted at their own scale, so only evenly subsampled layouts work.
    if (frame.chromaShiftX != frame.chromaShiftY || frame.chromaShiftX > 1)
        return false;
    const auto m = mask(QSize(frame.width, frame.height), frame.chromaShiftX);
    if (!m)
        return false;
    const std::array<float, 3> tint = tintInYuv(style_, frame.matrix, frame.fullRange);
    const float alpha = float(unit(style_.opacity));
    for (int plane = 0; plane < 3; ++plane) {
        const bool luma = plane == 0;
        const double sigma = luma ? style_.blur : style_.blur / (1 << frame.chromaShiftX);
        frostPlane(frame.data[plane], frame.stride[plane], frame.planeWidth(plane), frame.planeHeight(plane), sigma,
                   luma ? m->luma : m->chroma, luma ? m->lumaZones : m->chromaZones, tint[plane], alpha);
    }
    return true;
}

int VideoComposition::masksMade() const
{
    QMutexLocker locker(&lock_);
    return made_;
}

}  // namespace zembra
