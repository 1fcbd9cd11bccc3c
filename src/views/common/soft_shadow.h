#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>

namespace zembra {

// A black drop shadow of a shape, blurred: drawn at `origin` (the shape's own coordinates)
// under the shape moved by its offset. The blur radius is twice the Gaussian's sigma.
struct SoftShadow {
    QImage image;  // at the device pixel ratio it was made for
    QPointF origin;
};

SoftShadow softShadow(const QPainterPath& shape, double radius, double opacity, qreal devicePixelRatio);

// Keeps the last shadow made, so a shape painted again and again (a fade) is blurred once.
class SoftShadowCache {
public:
    SoftShadow shadow(const QPainterPath& shape, double radius, double opacity, qreal devicePixelRatio);

private:
    QPainterPath shape_;
    double radius_ = -1;
    double opacity_ = -1;
    qreal ratio_ = 0;
    SoftShadow shadow_;
};

}  // namespace zembra
