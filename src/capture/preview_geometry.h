#pragma once

#include <QRectF>
#include <QSizeF>

// Where the live picture goes in the preview pane.
namespace zembra::PreviewGeometry {

// Padding around the picture, its corner radius.
inline constexpr double padding = 24;
inline constexpr double cornerRadius = 28;

// The largest rectangle of `content`'s proportions inside `area`, centred; empty for an empty
// content or area.
QRectF fit(QSizeF content, const QRectF& area);
// The picture's frame for a width ÷ height `aspect` inside a pane, within its padding.
QRectF pictureRect(double aspect, const QRectF& pane);

}  // namespace zembra::PreviewGeometry
