/*
 * Renders a shape as translucent black into an image padded for the blur. The image is blurred
 * with a Gaussian whose sigma is half the radius and returned with the padded area's top-left as
 * its origin. SoftShadowCache keeps one such result, keyed by the shape moved to its bounding
 * box's corner together with radius, opacity and ratio, so the same shape drawn at another place
 * reuses the image.
 */
#include "views/common/soft_shadow.h"

#include "redaction/gaussian_blur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zembra {

SoftShadow softShadow(const QPainterPath& shape, double radius, double opacity, qreal devicePixelRatio)
{
    const QRectF bounds = shape.boundingRect();
    // A shape with an empty bounding box gives a null image and a zero origin.
    if (bounds.isEmpty())
        return {};
    const double sigma = std::max(0.0, radius) / 2;
    // Room for the blur to fade out to nothing on every side.
    const double pad = std::ceil(3 * sigma) + 1;
    const QRectF area = bounds.adjusted(-pad, -pad, pad, pad);
    // Sizes round up to whole device pixels: an area 20.5 units wide at ratio 2 becomes 41 pixels.
    const QSize pixels(int(std::ceil(area.width() * devicePixelRatio)), int(std::ceil(area.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(devicePixelRatio, devicePixelRatio);
        // The painter works in logical units, so the shape's bounding corner lands exactly `pad`
        // units in from the image's corner.
        p.translate(-area.topLeft());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, std::clamp(opacity, 0.0, 1.0)));
        p.drawPath(shape);
    }
    if (sigma > 0)
        image = GaussianBlur::blurred(image, sigma * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    return {image, area.topLeft()};
}

SoftShadow SoftShadowCache::shadow(const QPainterPath& shape, double radius, double opacity,
                                          qreal devicePixelRatio)
{
    // The same shape elsewhere casts the same shadow, moved.
    const QPointF at = shape.boundingRect().topLeft();
    const QPainterPath local = shape.translated(-at);
    // Any differing argument rebuilds the shadow. Only the last shadow is kept, so two shapes
    // drawn in turn are blurred every time.
    if (local != shape_ || radius != radius_ || opacity != opacity_ || devicePixelRatio != ratio_) {
        shape_ = local;
        radius_ = radius;
        opacity_ = opacity;
        ratio_ = devicePixelRatio;
        shadow_ = softShadow(local, radius, opacity, devicePixelRatio);
    }
    // The cached origin is relative to the shape at its corner, so adding the shape's offset puts
    // the shadow back under it.
    return {shadow_.image, shadow_.origin + at};
}

}  // namespace zembra
