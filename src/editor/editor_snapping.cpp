/*
 * Pulls a dragged point or rectangle onto the edges and centres of the other zones. targetsOf
 * collects each other zone's three x lines and three y lines, and bestSnap picks the smallest
 * offset within the tolerance. The 7-point tolerance is divided by the image rectangle's size,
 * which turns it into fractions and keeps it 7 points on screen at every zoom.
 */
#include "editor/editor_snapping.h"

#include <cmath>

namespace zembra::EditorSnapping {

std::optional<double> bestSnap(const std::vector<double>& values, const std::vector<double>& targets, double tol)
{
    std::optional<double> best;
    double bestDistance = 0;
    for (const double v : values)
        for (const double t : targets) {
            const double d = std::abs(t - v);
            // The strict < keeps the first pair found when distances tie.
            if (d <= tol && (!best || d < bestDistance)) {
                // The offset is target minus value, so adding it puts the value on the target.
                best = t - v;
                bestDistance = d;
            }
        }
    return best;
}

namespace {

struct Targets {
    std::vector<double> x;
    std::vector<double> y;
};

Targets targetsOf(const std::vector<RedactShape>& shapes, const QUuid& movingID)
{
    Targets t;
    for (const RedactShape& s : shapes) {
        if (s.id == movingID)
            continue;
        // Each zone offers its minimum edge, its centre and its maximum edge.
        t.x.insert(t.x.end(), {s.rect.x, s.rect.x + s.rect.width / 2, s.rect.maxX()});
        t.y.insert(t.y.end(), {s.rect.y, s.rect.y + s.rect.height / 2, s.rect.maxY()});
    }
    return t;
}

}  // namespace

QPointF snapPoint(const QPointF& p, const std::vector<RedactShape>& shapes, const QUuid& movingID, const QRectF& r)
{
    const Targets t = targetsOf(shapes, movingID);
    // With no other zone or an unmeasured frame nothing moves, and the tolerance is never divided
    // by zero.
    if (t.x.empty() || r.width() <= 0 || r.height() <= 0)
        return p;
    QPointF out = p;
    // A 700-point-wide frame gives a tolerance of 0.01, so x 0.305 near a target at 0.3 moves by
    // −0.005.
    if (const auto dx = bestSnap({p.x()}, t.x, tolerance / r.width()))
        out.rx() += *dx;
    if (const auto dy = bestSnap({p.y()}, t.y, tolerance / r.height()))
        out.ry() += *dy;
    return out;
}

NormRect snapped(const NormRect& n, const std::vector<RedactShape>& shapes, const QUuid& movingID, const QRectF& r)
{
    const Targets t = targetsOf(shapes, movingID);
    if (t.x.empty() || r.width() <= 0 || r.height() <= 0)
        return n;
    NormRect out = n;
    // All three x lines of the moving rectangle compete, and the whole rectangle shifts by the
    // winner.
    if (const auto dx = bestSnap({out.x, out.x + out.width / 2, out.maxX()}, t.x, tolerance / r.width()))
        out.x += *dx;
    if (const auto dy = bestSnap({out.y, out.y + out.height / 2, out.maxY()}, t.y, tolerance / r.height()))
        out.y += *dy;
    return out;
}

}  // namespace zembra::EditorSnapping
