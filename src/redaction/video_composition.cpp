#include "redaction/video_composition.h"

#include "redaction/blur_regions.h"
#include "redaction/float_rows.h"
#include "redaction/gaussian_blur.h"
#include "redaction/image_redactor.h"
#include "redaction/scratch_floats.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace zembra {

struct VideoComposition::Mask {
    QSize size;
    int chromaShift = 0;
    QImage luma;  // null when it could not be made
    std::vector<QRect> lumaZones;  // the pixels each zone may touch
    QImage chroma;  // the luma mask averaged down to the chroma planes' size
    std::vector<QRect> chromaZones;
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

// The zones' rectangles on a plane smaller by `shift`, covering every sample they reach.
std::vector<QRect> shrunk(const std::vector<QRect>& zones, int shift, const QSize& plane)
{
    std::vector<QRect> out;
    for (const QRect& z : zones)
        out.push_back(QRect(QPoint(z.left() >> shift, z.top() >> shift), QPoint(z.right() >> shift, z.bottom() >> shift))
                          .intersected(QRect(QPoint(0, 0), plane)));
    return out;
}

// Frosts the zones of one plane in place. Every region is blurred from the plane as it
// was: the frosted rows are gathered aside and copied in once all are made.
void frostPlane(uchar* data, qsizetype stride, int width, int height, double sigma, const QImage& mask,
                const std::vector<QRect>& zones, float tint, float alpha)
{
    const std::vector<QRect> regions = BlurRegions::group(zones, sigma, QSize(width, height));
    size_t total = 0;
    for (const QRect& r : regions)
        total += size_t(r.width()) * r.height();
    const ScratchFloats aside(ScratchFloats::Use::frosted, (total + 3) / 4);
    uchar* const held = reinterpret_cast<uchar*>(aside.data());
    size_t offset = 0;
    for (const QRect& r : regions) {
        const int w = r.width();
        uchar* const frosted = held + offset;
        GaussianBlur::blur(data, stride, width, height, 1, sigma, r, [&](int y, const float* blurred) {
            const uchar* in = data + y * stride + r.left();
            uchar* out = frosted + size_t(y - r.top()) * w;
            const uchar* m = mask.constScanLine(y) + r.left();
            for (int x = 0; x < w; ++x) {
                const float k = m[x] / 255.0f;
                out[x] = k == 0 ? in[x] : FloatRows::roundedByte((blurred[x] * (1 - alpha) + tint * alpha) * k + in[x] * (1 - k));
            }
        });
        offset += size_t(w) * r.height();
    }
    offset = 0;
    for (const QRect& r : regions) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::copy_n(held + offset + size_t(y - r.top()) * r.width(), r.width(), data + y * stride + r.left());
        offset += size_t(r.width()) * r.height();
    }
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
    made->lumaZones = BlurRegions::zoneRects(shapes_, size);
    made->chroma = shrinkMask(made->luma, chromaShift);
    if (made->chroma.isNull())
        return nullptr;
    made->chromaZones = shrunk(made->lumaZones, chromaShift, made->chroma.size());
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
