#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where comment pins and the views floating beside them stand in the canvas area. A pin's
// normalised point is its bottom-left corner, the square corner of the glyph.
namespace zembra::CommentPinGeometry {

inline constexpr double pinSize = 28;
inline constexpr QSizeF previewCardSize{300, 96};
inline constexpr QSizeF threadPanelSize{340, 360};
// Between a pin and the view beside it, and between a view and the container's edges.
inline constexpr double gap = 12;
inline constexpr double margin = 8;
// A pin further right than this share of the container puts its views on its left.
inline constexpr double sideSwitch = 0.6;

// The normalised point in the image rectangle `r`.
QPointF pinPoint(double x, double y, const QRectF& r);
// The 28 × 28 square the pin covers, also its hit area.
QRectF pinSquare(double x, double y, const QRectF& r);
// The centre of a view of `size` beside the pin at `pin`, kept inside `container`.
QPointF floatingAnchor(const QPointF& pin, const QSizeF& size, const QSizeF& container);

}  // namespace zembra::CommentPinGeometry
