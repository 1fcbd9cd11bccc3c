#include "redaction/image_redactor.h"

#include "redaction/blur_regions.h"
#include "redaction/float_rows.h"
#include "redaction/gaussian_blur.h"
#include "redaction/scratch_floats.h"
#include "redaction/still_file.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace zembra::ImageRedactor {
namespace {

double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// 32-bit formats whose bytes are worked on as they stand.
bool bytewise(QImage::Format f)
{
    switch (f) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return true;
    default:
        return false;
    }
}

bool straight(QImage::Format f) { return f == QImage::Format_ARGB32 || f == QImage::Format_RGBA8888; }

// Byte of the alpha channel in a pixel of a bytewise format.
int alphaByte(QImage::Format f)
{
    const bool argb = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
    return argb && Q_BYTE_ORDER == Q_BIG_ENDIAN ? 0 : 3;
}

// The tint as premultiplied values on the 0…255 scale, in the byte order of the format's pixels.
struct Tint {
    std::array<float, 4> value{};
    float alpha = 0;

    Tint(const RedactStyle& style, QImage::Format format)
    {
        alpha = float(unit(style.opacity));
        const float r = float(unit(style.red)) * alpha * 255, g = float(unit(style.green)) * alpha * 255,
                    b = float(unit(style.blue)) * alpha * 255, a = alpha * 255;
        if (format == QImage::Format_RGBX8888 || format == QImage::Format_RGBA8888
            || format == QImage::Format_RGBA8888_Premultiplied)
            value = {r, g, b, a};
        else if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
            value = {b, g, r, a};
        else
            value = {a, r, g, b};
    }
};

// The picture in a 32-bit layout the blur reads byte by byte, converted only when its own
// format isn't one: premultiplied when it has alpha, RGB32 when opaque.
QImage working(QImage image)
{
    if (bytewise(image.format()))
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// The blur's view of the whole of `pixels`.
GaussianBlur::Picture pictureOf(const QImage& pixels)
{
    return GaussianBlur::Picture{pixels.constBits(), pixels.bytesPerLine(), pixels.width(), pixels.height(), 4,
                                 straight(pixels.format()) ? alphaByte(pixels.format()) : -1};
}

uchar toByte(float v) { return uchar(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// Frosted bytes of one row: the blurred values with the tint laid over them.
void frostRow(uchar* __restrict out, const float* __restrict blurred, const Tint& tint, int pixels)
{
    using namespace FloatRows;
    const Vec4 keep = splat(1 - tint.alpha);
    const Vec4 add = load(tint.value.data());
    for (int x = 0; x < pixels; ++x)
        storeBytes(out + x * 4, load(blurred + x * 4) * keep + add);
}

// The premultiplied counterpart of a straight-alpha format; others as they are.
QImage premultiplied(const QImage& image)
{
    if (image.format() == QImage::Format_ARGB32)
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.format() == QImage::Format_RGBA8888)
        return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    return image;
}

// The grey mask of the zones over `area` of a picture of `size`.
QImage zoneMask(const std::vector<RedactShape>& shapes, const QSize& size, const QRect& area)
{
    if (size.isEmpty() || area.isEmpty())
        return {};
    QImage mask(area.size(), QImage::Format_Grayscale8);
    if (mask.isNull())
        return {};
    mask.fill(0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.translate(-area.topLeft());
    // Slightly past the picture, so clipping big zones changes no edge that shows.
    const QRectF bounds = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-2, -2, 2, 2);
    // Only the zones that reach the area: the others would be clipped away pixel by pixel.
    const QRectF reach = QRectF(area).adjusted(-1, -1, 1, 1);
    for (const RedactShape& shape : shapes) {
        const QRectF r = BlurRegions::pixelRect(shape.rect, size);
        if (r.isEmpty() || !r.intersects(bounds) || !r.intersects(reach))
            continue;
        if (shape.kind == RedactShape::Kind::ellipse)
            painter.drawEllipse(r);
        else
            painter.drawRect(r.intersected(bounds));
    }
    painter.end();
    return mask;
}

FloatRows::Vec4 premultiplied(FloatRows::Vec4 v, int alpha)
{
    const float a = v[alpha];
    FloatRows::Vec4 r = v * FloatRows::splat(a / 255.0f);
    r[alpha] = a;
    return r;
}

FloatRows::Vec4 unpremultiplied(FloatRows::Vec4 v, int alpha)
{
    const float a = v[alpha];
    if (!(a > 0))
        return FloatRows::splat(0.0f);
    FloatRows::Vec4 r = v * FloatRows::splat(255.0f / a);
    r[alpha] = a;
    return r;
}

// One rectangle to frost and the mask over it.
struct MaskedArea {
    QRect rect;
    const uchar* mask = nullptr;  // the mask's byte for rect's top left pixel
    qsizetype maskStride = 0;
};

// One row of an area: where the mask is not black the frosted blur mixed over the picture,
// elsewhere the picture as it is. `out` may be `in`.
void blendRow(uchar* out, const uchar* in, const float* blurred, const uchar* m, int pixels, const Tint& tint,
              bool unpremultiply, int alpha)
{
    using namespace FloatRows;
    const Vec4 keep = splat(1 - tint.alpha);
    const Vec4 add = load(tint.value.data());
    for (int x = 0; x < pixels; ++x) {
        if (m[x] == 0) {
            if (out != in)
                std::memcpy(out + x * 4, in + x * 4, 4);
            continue;
        }
        const Vec4 w = splat(m[x] / 255.0f);
        const Vec4 frosted = load(blurred + x * 4) * keep + add;
        const Vec4 under = unpremultiply ? premultiplied(loadBytes(in + x * 4), alpha) : loadBytes(in + x * 4);
        const Vec4 mixed = frosted * w + under * (splat(1.0f) - w);
        storeBytes(out + x * 4, unpremultiply ? unpremultiplied(mixed, alpha) : mixed);
    }
}

// Frosts the areas of the picture where their masks are not black. Only the areas and what
// the blur reads around them are touched; the picture's own format is kept. Every area is
// blurred from the picture as it was: the frosted rows wait aside until all are made, unless
// a single blur reads everything before it hands over its first row.
QImage frostInto(QImage result, const std::vector<MaskedArea>& areas, const RedactStyle& style)
{
    if (result.isNull() || areas.empty())
        return result;
    const QSize size = result.size();
    // Row pointers taken here, once: pool threads must not call the detaching scanLine().
    uchar* const bits = result.bits();
    if (bits == nullptr)
        return {};
    const qsizetype stride = result.bytesPerLine();
    const bool unpremultiply = straight(result.format());
    const int alpha = alphaByte(result.format());
    const GaussianBlur::Picture source{bits, stride, size.width(), size.height(), 4, unpremultiply ? alpha : -1};
    const bool inPlace = areas.size() == 1 && GaussianBlur::readsBeforeWriting(style.blur, size.width(), size.height());
    std::vector<size_t> offsets;
    size_t total = 0;
    for (const MaskedArea& area : areas) {
        offsets.push_back(total);
        total += inPlace ? 0 : size_t(area.rect.width()) * area.rect.height() * 4;
    }
    const ScratchFloats aside(ScratchFloats::Use::frosted, (total + 3) / 4);
    uchar* const held = reinterpret_cast<uchar*>(aside.data());
    const Tint tint(style, result.format());
    for (size_t a = 0; a < areas.size(); ++a) {
        const MaskedArea& area = areas[a];
        const QRect& r = area.rect;
        GaussianBlur::blur(source, style.blur, r, [&](int y, const float* blurred) {
            const uchar* in = bits + y * stride + r.left() * 4;
            uchar* out = inPlace ? bits + y * stride + r.left() * 4
                                 : held + offsets[a] + size_t(y - r.top()) * r.width() * 4;
            blendRow(out, in, blurred, area.mask + (y - r.top()) * area.maskStride, r.width(), tint, unpremultiply,
                     alpha);
        });
    }
    if (!inPlace)
        for (size_t a = 0; a < areas.size(); ++a) {
            const QRect& r = areas[a].rect;
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::memcpy(bits + y * stride + r.left() * 4, held + offsets[a] + size_t(y - r.top()) * r.width() * 4,
                            size_t(r.width()) * 4);
        }
    return result;
}

}  // namespace

QImage frostedImage(const QImage& image, const RedactStyle& style)
{
    if (image.isNull())
        return {};
    const QImage source = working(image);
    QImage::Format format = source.format();
    if (format == QImage::Format_ARGB32)
        format = QImage::Format_ARGB32_Premultiplied;
    else if (format == QImage::Format_RGBA8888)
        format = QImage::Format_RGBA8888_Premultiplied;
    QImage result(source.size(), format);
    if (result.isNull())
        return {};
    result.setColorSpace(source.colorSpace());
    const Tint tint(style, format);
    const int width = source.width();
    // Row pointers taken here, once: pool threads must not call the detaching scanLine().
    uchar* const bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    GaussianBlur::blur(pictureOf(source), style.blur, source.rect(),
                       [&](int y, const float* blurred) { frostRow(bits + y * stride, blurred, tint, width); });
    return result;
}

QImage maskImage(const std::vector<RedactShape>& shapes, const QSize& size)
{
    return zoneMask(shapes, size, QRect(QPoint(0, 0), size));
}

QRect maskBounds(const QImage& mask)
{
    int left = mask.width(), right = -1, top = -1, bottom = -1;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* row = mask.constScanLine(y);
        int x0 = 0;
        while (x0 < mask.width() && row[x0] == 0)
            ++x0;
        if (x0 == mask.width())
            continue;
        int x1 = mask.width() - 1;
        while (row[x1] == 0)
            --x1;
        left = std::min(left, x0);
        right = std::max(right, x1);
        if (top < 0)
            top = y;
        bottom = y;
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage blend(const QImage& frosted, const QImage& background, const QImage& mask)
{
    if (frosted.isNull() || frosted.size() != background.size() || mask.size() != background.size())
        return {};
    const QImage base = premultiplied(working(background));
    const QImage top = frosted.convertToFormat(base.format());
    const QImage grey = mask.format() == QImage::Format_Grayscale8 ? mask : mask.convertToFormat(QImage::Format_Grayscale8);
    QImage result = base.copy();
    for (int y = 0; y < result.height(); ++y) {
        uchar* out = result.scanLine(y);
        const uchar* f = top.constScanLine(y);
        const uchar* m = grey.constScanLine(y);
        for (int x = 0; x < result.width(); ++x) {
            const float w = m[x] / 255.0f;
            for (int c = x * 4; c < x * 4 + 4; ++c)
                out[c] = toByte(f[c] * w + out[c] * (1 - w));
        }
    }
    return result;
}

QImage redact(QImage image, const std::vector<RedactShape>& shapes, const RedactStyle& style)
{
    if (image.width() <= 1 || image.height() <= 1)
        return {};
    // Each region gets a mask of its own: only the zones, and the blur's reach around them, are read.
    const std::vector<QRect> regions =
        BlurRegions::group(BlurRegions::zoneRects(shapes, image.size()), style.blur, image.size());
    std::vector<QImage> masks;
    std::vector<MaskedArea> areas;
    for (const QRect& region : regions) {
        QImage mask = zoneMask(shapes, image.size(), region);
        if (mask.isNull())
            return {};
        areas.push_back({region, mask.constBits(), mask.bytesPerLine()});
        masks.push_back(std::move(mask));
    }
    return frostInto(working(std::move(image)), areas, style);
}

QImage redactMasked(QImage image, const QImage& mask, const std::vector<QRect>& zones, const RedactStyle& style)
{
    if (image.isNull() || mask.size() != image.size() || mask.format() != QImage::Format_Grayscale8)
        return {};
    std::vector<MaskedArea> areas;
    for (const QRect& region : BlurRegions::group(zones, style.blur, image.size())) {
        const QRect inside = region.intersected(image.rect());
        if (!inside.isEmpty())
            areas.push_back({inside, mask.constBits() + inside.top() * mask.bytesPerLine() + inside.left(),
                             mask.bytesPerLine()});
    }
    return frostInto(working(std::move(image)), areas, style);
}

bool apply(const std::vector<RedactShape>& shapes, const QString& to, const std::optional<QString>& from,
           const RedactStyle& style)
{
    if (shapes.empty())
        return false;
    const QImage redacted = redact(StillFile::read(from.value_or(to)), shapes, style);
    return !redacted.isNull() && StillFile::writePng(redacted, to);
}

QImage blurredImage(const QString& path, const RedactStyle& style)
{
    const QImage source = StillFile::read(path);
    if (source.width() <= 1 || source.height() <= 1)
        return {};
    return frostedImage(source, style);
}

QImage sampleContent(int width, int height, bool dark)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setColorSpace(QColorSpace::SRgb);
    struct Element {
        double dark[3], light[3], x, y, w, h;
    };
    // Placed with the origin at the bottom left, as fractions of the size.
    static constexpr Element elements[] = {
        {{0.1, 0.1, 0.12}, {0.96, 0.96, 0.98}, 0, 0, 1, 1},
        {{0.2, 0.48, 0.95}, {0.3, 0.55, 0.98}, 0.06, 0.74, 0.88, 0.16},
        {{0.42, 0.44, 0.5}, {0.62, 0.64, 0.7}, 0.06, 0.52, 0.55, 0.1},
        {{0.3, 0.32, 0.38}, {0.74, 0.76, 0.8}, 0.06, 0.38, 0.74, 0.1},
        {{0.18, 0.8, 0.44}, {0.18, 0.8, 0.44}, 0.06, 0.12, 0.28, 0.16},
        {{0.98, 0.58, 0.2}, {0.98, 0.58, 0.2}, 0.4, 0.12, 0.28, 0.16},
        {{0.92, 0.3, 0.36}, {0.92, 0.3, 0.36}, 0.72, 0.12, 0.22, 0.16},
    };
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Element& e : elements) {
        const double* c = dark ? e.dark : e.light;
        painter.setBrush(QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2])));
        painter.drawRect(QRectF(e.x * width, height - (e.y + e.h) * height, e.w * width, e.h * height));
    }
    painter.end();
    return image;
}

}  // namespace zembra::ImageRedactor
