/*
 * Finds the gaps around a flow's band, predicts the band's frame when those gaps change, and turns
 * that prediction into a scroll anchor that keeps the band's top where it is.
 */
#include "gallery/gallery_reveal.h"

#include <algorithm>

namespace zembra::GalleryReveal {

BandGaps categoryGaps(const QString& folder, const std::vector<CategoryGroup>& groups)
{
    for (const CategoryGroup& group : groups) {
        const size_t n = group.flows.size();
        for (size_t i = 0; i < n; ++i) {
            if (group.flows[i].folderName == folder)
                return {i == 0 ? 0 : gap, i + 1 == n ? gap : 0};
        }
    }
    return {};
}

std::optional<QRectF> predictedFrame(const std::optional<QRectF>& frame, BandGaps now, BandGaps then)
{
    if (!frame)
        return std::nullopt;
    const double top = frame->top() + now.top - then.top;
    const double height = frame->height() - now.top - now.bottom + then.top + then.bottom;
    return QRectF(frame->x(), top, frame->width(), height);
}

QPointF anchor(const std::optional<QRectF>& predicted, double viewportHeight)
{
    if (!predicted || predicted->height() >= viewportHeight)
        return {0.5, 0};
    // A band 200 high with its top at 300 in an 800-high view gives 300 / 600 = 0.5.
    const double y = predicted->top() / (viewportHeight - predicted->height());
    return {0.5, std::clamp(y, 0.0, 1.0)};
}

}  // namespace zembra::GalleryReveal
