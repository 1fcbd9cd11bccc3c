/*
 * Places comment pins and the views beside them. A pin's normalised point is mapped into the image
 * rectangle, and its square stands above that point. A view goes to the right of the pin, or to
 * the left when the pin lies past sideSwitch of the container's width, and is then clamped to stay
 * margin inside.
 */
#include "editor/comment_pin_geometry.h"

#include <algorithm>

namespace zembra::CommentPinGeometry {
namespace {

// Lower bound first, so a container smaller than the view puts it at the lower bound.
double clampedCentre(double v, double half, double extent)
{
    const double low = half + margin;
    const double high = std::max(extent - half - margin, low);
    return std::min(std::max(v, low), high);
}

}  // namespace

QPointF pinPoint(double x, double y, const QRectF& r)
{
    return {r.left() + x * r.width(), r.top() + y * r.height()};
}

QRectF pinSquare(double x, double y, const QRectF& r)
{
    const QPointF p = pinPoint(x, y, r);
    // The pin point is the square's bottom-left corner, so the top edge is pinSize above it.
    return {p.x(), p.y() - pinSize, pinSize, pinSize};
}

QPointF floatingAnchor(const QPointF& pin, const QSizeF& size, const QSizeF& container)
{
    const double hw = size.width() / 2;
    const double hh = size.height() / 2;
    const double w = container.width();
    // Example: a pin at x 700 in a 1000-wide container is past 600, so a 300-wide card centres at
    // 700 − 12 − 150 = 538. A zero width always puts the view on the right.
    const double x = (w > 0 && pin.x() > sideSwitch * w) ? pin.x() - gap - hw : pin.x() + pinSize + gap + hw;
    const double y = pin.y() - pinSize / 2;
    return {clampedCentre(x, hw, w), clampedCentre(y, hh, container.height())};
}

}  // namespace zembra::CommentPinGeometry
