#pragma once

#include "design/color_scheme.h"

#include <QRectF>

class QPainter;

namespace zembra {

// The shadowed surface capsule with a faint outline that a band's action bar and its result
// note sit on.
void paintSurfaceCapsule(QPainter& painter, const QRectF& rect, ColorScheme scheme);

}  // namespace zembra
