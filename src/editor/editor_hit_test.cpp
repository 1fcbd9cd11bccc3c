/*
 * Finds which canvas object lies under a view point by converting it to picture fractions and
 * scanning each list from its end, so the object drawn last wins. Clone patches are checked before
 * any zone, and handles are measured in view points around EditorGeometry::handlePoint.
 * clickSelection and beyondDragThreshold turn a hit and pointer travel into the next selection and
 * the start of a drag.
 */
#include "editor/editor_hit_test.h"

#include "editor/editor_geometry.h"

#include <cmath>

namespace zembra::EditorHitTest {

bool contains(const NormRect& n, const QPointF& point)
{
    // Because the test is half-open, two rectangles sharing an edge never both claim a point on
    // it, and a zero-width rectangle claims nothing.
    return point.x() >= n.x && point.x() < n.maxX() && point.y() >= n.y && point.y() < n.maxY();
}

std::optional<int> shapeIndex(const std::vector<RedactShape>& shapes, const QPointF& p, const QRectF& r)
{
    const QPointF n = EditorGeometry::toNorm(p, r);
    for (int i = int(shapes.size()) - 1; i >= 0; --i) {
        const RedactShape& s = shapes[size_t(i)];
        if (!contains(s.rect, n))
            continue;
        if (s.kind == RedactShape::Kind::rect)
            return i;
        const double a = s.rect.width / 2;
        const double b = s.rect.height / 2;
        // A zero half axis would divide by zero below, so such an ellipse is passed over.
        if (a <= 0 || b <= 0)
            continue;
        // The mapping turns the ellipse into the unit circle: the centre gives 0, while a corner
        // of the bounding box gives 1 + 1 = 2 and misses.
        const double dx = (n.x() - (s.rect.x + a)) / a;
        const double dy = (n.y() - (s.rect.y + b)) / b;
        if (dx * dx + dy * dy <= 1)
            return i;
    }
    return std::nullopt;
}

std::optional<QUuid> shapeID(const std::vector<RedactShape>& shapes, const QPointF& p, const QRectF& r)
{
    if (const auto i = shapeIndex(shapes, p, r))
        return shapes[size_t(*i)].id;
    return std::nullopt;
}

std::optional<QUuid> objectID(const std::vector<RedactShape>& shapes, const std::vector<EditorPatch>& patches,
                              const QPointF& p, const QRectF& r)
{
    const QPointF n = EditorGeometry::toNorm(p, r);
    for (auto it = patches.rbegin(); it != patches.rend(); ++it)
        if (contains(it->rect, n))
            return it->id;
    return shapeID(shapes, p, r);
}

std::optional<EditorHandle> handleHit(const QPointF& p, const NormRect& n, const QRectF& r)
{
    for (const EditorHandle h : allHandles) {
        const QPointF d = EditorGeometry::handlePoint(h, n, r) - p;
        // Both points are in view space, so the reach is the same 11 points at every zoom.
        if (std::hypot(d.x(), d.y()) <= handleRadius)
            return h;
    }
    return std::nullopt;
}

QSet<QUuid> clickSelection(const QSet<QUuid>& selection, const std::optional<QUuid>& hit, bool additive)
{
    // A click on empty space keeps an additive selection and clears a plain one.
    if (!hit)
        return additive ? selection : QSet<QUuid>{};
    if (!additive)
        return {*hit};
    QSet<QUuid> next = selection;
    // remove returns false when the id was absent, and the insert then makes the click a toggle.
    if (!next.remove(*hit))
        next.insert(*hit);
    return next;
}

bool beyondDragThreshold(const QPointF& start, const QPointF& now)
{
    const QPointF d = now - start;
    // The test is inclusive: exactly 4 points starts a drag, and so does (3, 3), about 4.24.
    return std::hypot(d.x(), d.y()) >= dragThreshold;
}

}  // namespace zembra::EditorHitTest
