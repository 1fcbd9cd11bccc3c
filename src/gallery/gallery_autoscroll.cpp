/*
 * Pure rules for drag autoscroll: `step` maps the pointer's distance from a view's near edge to a
 * signed speed, `nextOrigin` applies that speed within the document, and `pick` chooses which
 * scroll area receives it.
 */
#include "gallery/gallery_autoscroll.h"

#include <algorithm>

namespace zembra::GalleryAutoscroll {

double step(double d, double extent)
{
    // E.g. d = 10 gives −min((38 − 10) × 0.55 + 2, 48) = −17.4; at d = −100 the sum is 77.9, so
    // the cap gives −48.
    if (d < zone)
        return -std::min((zone - d) * factor + base, cap);
    const double far = extent - zone;
    if (d <= far)
        return 0;
    return std::min((d - far) * factor + base, cap);
}

bool scrollable(double documentExtent, double viewExtent) { return documentExtent - viewExtent > 1; }

double nextOrigin(double origin, double movement, double documentExtent, double viewExtent)
{
    // The max pins a document shorter than the view at 0, instead of clamping to a negative bound.
    return std::clamp(origin + movement, 0.0, std::max(0.0, documentExtent - viewExtent));
}

std::optional<size_t> pick(const std::vector<View>& views, const QPointF& p, bool vertical)
{
    std::optional<size_t> best;
    double bestArea = 0;
    for (size_t i = 0; i < views.size(); ++i) {
        const View& v = views[i];
        if (!v.rect.adjusted(-zone, -zone, zone, zone).contains(p))
            continue;
        const bool can = vertical ? scrollable(v.document.height(), v.rect.height())
                                  : scrollable(v.document.width(), v.rect.width());
        const double area = v.rect.width() * v.rect.height();
        // The strict less-than keeps the first listed on equal areas; the smaller area wins, so an
        // inner view beats one around it.
        if (can && (!best || area < bestArea)) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace zembra::GalleryAutoscroll
