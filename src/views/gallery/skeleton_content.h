#pragma once

#include "design/color_scheme.h"

#include <QRectF>

class QPainter;

namespace zembra {

// The still picture of a phone screen a tile shows while its own picture loads.
class SkeletonContent {
public:
    // Fills `frame` (`height` high, laid out for `width`) with the placeholder.
    static void paint(QPainter& painter, const QRectF& frame, double height, double width, ColorScheme scheme);
};

}  // namespace zembra
