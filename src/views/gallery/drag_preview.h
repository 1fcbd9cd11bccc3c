#pragma once

#include "design/color_scheme.h"

#include <QColor>
#include <QImage>

namespace zembra {

// The image a dragged screen shows under the pointer: a card `w` wide in a phone's
// proportions with the screen's cached picture (a plain card without one). A drag of several
// screens shows two cards behind it, a badge with their number, and a margin for both.
namespace DragPreview {

inline constexpr double cardWidth = 84;
inline constexpr int margin = 12;

QImage render(const QImage& picture, int count, double w, ColorScheme scheme, const QColor& accent,
              qreal devicePixelRatio = 1);
// The size `render` gives, in points.
QSize size(int count, double w);

}  // namespace DragPreview

}  // namespace zembra
