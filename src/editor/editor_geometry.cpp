/*
 * Places the picture in the canvas and converts points and rectangles between view points and
 * normalised picture fractions. fitted gives the unzoomed placement, and frame scales it by zoom
 * about its centre shifted by pan to give the image rectangle r that every conversion takes.
 * setZoom and clampPan keep the pan so a zoomed picture still covers the area. The editing helpers
 * normRect, squared, resize, keptInside and offset work on NormRect in fractions, so their results
 * do not depend on zoom.
 */
#include "editor/editor_geometry.h"

#include <algorithm>
#include <cmath>

namespace zembra::EditorGeometry {

QRectF fitted(const QSizeF& content, const QSizeF& container)
{
    if (!(content.width() > 0 && content.height() > 0))
        return {};
    // The smaller ratio makes both sides fit: a 200×100 picture in a 400×400 area gives s = min(2,
    // 4) = 2, a 400×200 rectangle at (0, 100).
    const double s = std::min(container.width() / content.width(), container.height() / content.height());
    const double w = content.width() * s;
    const double h = content.height() * s;
    return {(container.width() - w) / 2, (container.height() - h) / 2, w, h};
}

QRectF frame(const QSizeF& container, const QSizeF& content, double zoom, const QPointF& pan)
{
    const QRectF f = fitted(content, container);
    const double w = f.width() * zoom;
    const double h = f.height() * zoom;
    // Fitted 400×200 at (0, 100), zoom 2 and pan (50, 0) give w 800, h 400, left 200 + 50 − 400 =
    // −150 and top 200 − 200 = 0.
    return {f.center().x() + pan.x() - w / 2, f.center().y() + pan.y() - h / 2, w, h};
}

QPointF clampPan(const QPointF& pan, const QSizeF& container, const std::optional<QSizeF>& image, double zoom)
{
    if (container.width() <= 0 || !image)
        return pan;
    const QRectF f = fitted(*image, container);
    // Half the overhang is how far the centre may move before an edge of the zoomed picture enters
    // the area: a fitted width of 400 at zoom 2 in a 400-wide area gives mx = (800 − 400) / 2 =
    // 200.
    const double mx = std::max(0.0, (f.width() * zoom - container.width()) / 2);
    const double my = std::max(0.0, (f.height() * zoom - container.height()) / 2);
    return {std::clamp(pan.x(), -mx, mx), std::clamp(pan.y(), -my, my)};
}

ZoomPan setZoom(double wanted, const std::optional<QPointF>& anchor, const ZoomPan& current,
                const QSizeF& container, const std::optional<QSizeF>& image)
{
    const double nz = std::clamp(wanted, minZoom, maxZoom);
    QPointF pan = current.pan;
    if (anchor && nz != current.zoom && image) {
        const QRectF f = fitted(*image, container);
        const QPointF c(f.center().x() + pan.x(), f.center().y() + pan.y());
        // A picture point at offset d from the centre lies at d·nz/zoom after zooming, so the pan
        // moves by d·k. From zoom 1 to 2 with the anchor 100 right of the centre, k = −1 and the
        // pan moves 100 left; the point, now 200 right of the new centre, is back under the
        // anchor.
        const double k = 1 - nz / current.zoom;
        pan += (*anchor - c) * k;
    }
    // A wanted zoom at or below 1 is clamped to exactly 1, which recentres the fitted picture. Any
    // other zoom clamps the anchored pan.
    if (nz == 1)
        pan = {};
    else
        pan = clampPan(pan, container, image, nz);
    return {nz, pan};
}

QPointF toNorm(const QPointF& view, const QRectF& r)
{
    // There is no limiting here: a point off the picture gives fractions outside 0…1.
    return {(view.x() - r.left()) / r.width(), (view.y() - r.top()) / r.height()};
}

namespace {
double unitClamped(double v)
{
    // NaN (an empty image rectangle) ends up at 0 like any value at or below it.
    if (!(v > 0))
        return 0;
    return v > 1 ? 1 : v;
}
}  // namespace

QPointF toNormClamped(const QPointF& view, const QRectF& r)
{
    const QPointF n = toNorm(view, r);
    return {unitClamped(n.x()), unitClamped(n.y())};
}

QPointF toView(const QPointF& norm, const QRectF& r)
{
    return {r.left() + norm.x() * r.width(), r.top() + norm.y() * r.height()};
}

QRectF toView(const NormRect& n, const QRectF& r)
{
    return {r.left() + n.x * r.width(), r.top() + n.y * r.height(), n.width * r.width(), n.height * r.height()};
}

NormRect normRect(const QPointF& a, const QPointF& b, const QRectF& r)
{
    // Each corner is clamped before min and abs. Normalised corners (−0.2, 0.5) and (0.4, 0.1)
    // give x 0, y 0.1, width 0.4 and height 0.4.
    const QPointF na = toNormClamped(a, r);
    const QPointF nb = toNormClamped(b, r);
    return {std::min(na.x(), nb.x()), std::min(na.y(), nb.y()), std::abs(na.x() - nb.x()),
            std::abs(na.y() - nb.y())};
}

QPointF handlePoint(EditorHandle h, const NormRect& n, const QRectF& r)
{
    const QPointF f = handleFraction(h);
    // The br handle of {0.1, 0.2, 0.3, 0.4} in r = (0, 0, 1000, 500) lies at (400, 300).
    return {r.left() + (n.x + f.x() * n.width) * r.width(), r.top() + (n.y + f.y() * n.height) * r.height()};
}

QPointF squared(const QPointF& p, const QPointF& anchor, bool square)
{
    if (!square)
        return p;
    const double dx = p.x() - anchor.x();
    const double dy = p.y() - anchor.y();
    // The sign of each delta is kept, so the square grows towards the pointer: anchor (0, 0) and p
    // (3, −5) give (5, −5). A zero delta counts as positive.
    const double side = std::max(std::abs(dx), std::abs(dy));
    return {dx >= 0 ? anchor.x() + side : anchor.x() - side, dy >= 0 ? anchor.y() + side : anchor.y() - side};
}

NormRect resize(const NormRect& n, EditorHandle h, const QPointF& p)
{
    // Opposite corners let a handle move only its own edges while the rest keep n's values.
    double x1 = n.x, y1 = n.y, x2 = n.maxX(), y2 = n.maxY();
    switch (h) {
    case EditorHandle::tl: x1 = p.x(); y1 = p.y(); break;
    case EditorHandle::t: y1 = p.y(); break;
    case EditorHandle::tr: y1 = p.y(); x2 = p.x(); break;
    case EditorHandle::r: x2 = p.x(); break;
    case EditorHandle::br: x2 = p.x(); y2 = p.y(); break;
    case EditorHandle::b: y2 = p.y(); break;
    case EditorHandle::bl: x1 = p.x(); y2 = p.y(); break;
    case EditorHandle::l: x1 = p.x(); break;
    }
    // min and abs restore a positive size. Dragging the left handle of x 0.2, width 0.3 to 0.6
    // gives x1 0.6 and x2 0.5, so x 0.5 and width 0.1.
    return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
}

// x 0.9 with width 0.3 becomes min(0.9, 0.7) = 0.7. The size is never changed.
NormRect keptInside(const NormRect& n)
{
    // max before min, as the rule reads, so an oversized rectangle sticks to the far edge.
    return {std::min(std::max(n.x, 0.0), 1 - n.width), std::min(std::max(n.y, 0.0), 1 - n.height), n.width,
            n.height};
}

NormRect offset(const NormRect& n, const QPointF& d)
{
    // d is in fractions, and nothing is limited here; keptInside does that.
    return {n.x + d.x(), n.y + d.y(), n.width, n.height};
}

}  // namespace zembra::EditorGeometry
