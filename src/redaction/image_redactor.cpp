#include "redaction/image_redactor.h"

#include "redaction/float_rows.h"
#include "redaction/gaussian_blur.h"
#include "redaction/still_file.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace zembra::ImageRedactor {
namespace {

double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// The tint as premultiplied values on the 0…255 scale, in the byte order of a 32-bit QImage pixel.
struct Tint {
    std::array<float, 4> value{};
    float alpha = 0;

    explicit Tint(const RedactStyle& style)
    {
        alpha = float(unit(style.opacity));
        const float r = float(unit(style.red)) * alpha * 255, g = float(unit(style.green)) * alpha * 255,
                    b = float(unit(style.blue)) * alpha * 255, a = alpha * 255;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        value = {b, g, r, a};
#else
        value = {a, r, g, b};
#endif
    }
};

// The picture in a 32-bit layout the blur reads byte by byte: premultiplied when it has
// alpha, RGB32 (alpha bytes all 255) when opaque.
QImage working(const QImage& image)
{
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return image.format() == format ? image : image.convertToFormat(format);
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

QRectF pixelRect(const NormRect& r, const QSize& size)
{
    return QRectF(r.x * size.width(), r.y * size.height(), r.width * size.width(), r.height * size.height()).normalized();
}

bool finite(const NormRect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

QImage frostedImage(const QImage& image, const RedactStyle& style)
{
    if (image.isNull())
        return {};
    const QImage source = working(image);
    QImage result(source.size(), source.format());
    if (result.isNull())
        return {};
    result.setColorSpace(source.colorSpace());
    const Tint tint(style);
    const int width = source.width();
    GaussianBlur::blur(source.constBits(), source.bytesPerLine(), width, source.height(), 4, style.blur,
                       source.rect(), [&](int y, const float* blurred) { frostRow(result.scanLine(y), blurred, tint, width); });
    return result;
}

QImage maskImage(const std::vector<RedactShape>& shapes, const QSize& size)
{
    if (size.isEmpty())
        return {};
    QImage mask(size, QImage::Format_Grayscale8);
    if (mask.isNull())
        return {};
    mask.fill(0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Slightly past the picture, so clipping big zones changes no edge that shows.
    const QRectF bounds = QRectF(mask.rect()).adjusted(-2, -2, 2, 2);
    for (const RedactShape& shape : shapes) {
        if (!finite(shape.rect))
            continue;
        const QRectF r = pixelRect(shape.rect, size);
        if (!r.intersects(bounds))
            continue;
        if (shape.kind == RedactShape::Kind::ellipse)
            painter.drawEllipse(r);
        else
            painter.drawRect(r.intersected(bounds));
    }
    painter.end();
    return mask;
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
    const QImage base = working(background);
    const QImage top = working(frosted).convertToFormat(base.format());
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

QImage redact(const QImage& image, const std::vector<RedactShape>& shapes, const RedactStyle& style)
{
    if (image.width() <= 1 || image.height() <= 1)
        return {};
    const QImage mask = maskImage(shapes, image.size());
    return redactMasked(image, mask, maskBounds(mask), style);
}

QImage redactMasked(const QImage& image, const QImage& mask, const QRect& zones, const RedactStyle& style)
{
    if (image.isNull() || mask.size() != image.size() || mask.format() != QImage::Format_Grayscale8)
        return {};
    const QImage source = working(image);
    QImage result = source.copy();
    if (result.isNull() || zones.isEmpty())
        return result;
    const Tint tint(style);
    GaussianBlur::blur(source.constBits(), source.bytesPerLine(), source.width(), source.height(), 4, style.blur, zones,
                       [&](int y, const float* blurred) {
                           using namespace FloatRows;
                           uchar* out = result.scanLine(y) + zones.left() * 4;
                           const uchar* m = mask.constScanLine(y) + zones.left();
                           const Vec4 keep = splat(1 - tint.alpha);
                           const Vec4 add = load(tint.value.data());
                           for (int x = 0; x < zones.width(); ++x) {
                               if (m[x] == 0)
                                   continue;
                               const Vec4 w = splat(m[x] / 255.0f);
                               const Vec4 frosted = load(blurred + x * 4) * keep + add;
                               storeBytes(out + x * 4, frosted * w + loadBytes(out + x * 4) * (splat(1.0f) - w));
                           }
                       });
    return result;
}

bool apply(const std::vector<RedactShape>& shapes, const QString& to, const std::optional<QString>& from,
           const RedactStyle& style)
{
    if (shapes.empty())
        return false;
    const QImage source = StillFile::read(from.value_or(to));
    const QImage redacted = redact(source, shapes, style);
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
