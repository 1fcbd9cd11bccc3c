#pragma once

#include "editor/editor_handle.h"
#include "models/norm_rect.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Where the picture lies in the canvas area and how points move between the area (points,
// origin top left) and the picture (normalised 0…1, origin top left). Zoom and pan live only
// in the image rectangle `r`, so every tolerance given in view points stays the same on screen.
namespace zembra::EditorGeometry {

inline constexpr double minZoom = 1;
inline constexpr double maxZoom = 6;

// The rectangle `content` takes when fitted, centred, into `container`; empty at the
// origin when a side of `content` is not positive.
QRectF fitted(const QSizeF& content, const QSizeF& container);

// The image rectangle: the fitted picture grown by `zoom` about its centre moved by `pan`.
QRectF frame(const QSizeF& container, const QSizeF& content, double zoom, const QPointF& pan);

// `pan` limited so a zoomed picture keeps covering the area; 0 along an axis where it is not
// wider than the area. Unchanged while the area is unmeasured or no still is loaded.
QPointF clampPan(const QPointF& pan, const QSizeF& container, const std::optional<QSizeF>& image, double zoom);

struct ZoomPan {
    double zoom = 1;
    QPointF pan;
};

// The zoom set to `wanted` (limited to 1…6), keeping the picture point under `anchor` in
// place when there is one and a still is loaded; at zoom 1 the pan is zero.
ZoomPan setZoom(double wanted, const std::optional<QPointF>& anchor, const ZoomPan& current,
                const QSizeF& container, const std::optional<QSizeF>& image);

QPointF toNorm(const QPointF& view, const QRectF& r);
// Each coordinate limited to 0…1.
QPointF toNormClamped(const QPointF& view, const QRectF& r);
QPointF toView(const QPointF& norm, const QRectF& r);
QRectF toView(const NormRect& norm, const QRectF& r);

// The normalised rectangle two view points span, each clamped onto the picture first.
NormRect normRect(const QPointF& a, const QPointF& b, const QRectF& r);

// The handle's point in view space.
QPointF handlePoint(EditorHandle h, const NormRect& n, const QRectF& r);

// With `square`, `p` moved so the box from `anchor` to it is a square (the larger side wins).
QPointF squared(const QPointF& p, const QPointF& anchor, bool square);

// The rectangle with the handle's edges moved to `p`; dragging across the opposite edge
// mirrors it about the fixed edge. No minimum size.
NormRect resize(const NormRect& n, EditorHandle h, const QPointF& p);

// The origin limited so the rectangle stays on the picture: x in 0…1 − width, y likewise.
NormRect keptInside(const NormRect& n);

NormRect offset(const NormRect& n, const QPointF& d);

}  // namespace zembra::EditorGeometry
