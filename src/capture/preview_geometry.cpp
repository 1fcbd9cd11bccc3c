/*
 * Places the live picture: pictureRect shrinks the pane by the padding on every side, and fit
 * centres an aspect-shaped box scaled to the tighter dimension.
 */
#include "capture/preview_geometry.h"

#include <algorithm>
#include <cmath>

namespace zembra::PreviewGeometry {

QRectF fit(QSizeF content, const QRectF& area)
{
    if (content.width() <= 0 || content.height() <= 0 || area.width() <= 0 || area.height() <= 0)
        return QRectF(area.center(), QSizeF(0, 0));
    // The smaller scale wins: content 1×2 in a 100×100 area scales by 50, giving 50×100 at an x
    // offset of 25.
    const double s = std::min(area.width() / content.width(), area.height() / content.height());
    const QSizeF size(content.width() * s, content.height() * s);
    return QRectF(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                  size.width(), size.height());
}

QRectF pictureRect(double aspect, const QRectF& pane)
{
    // The negated test also catches NaN, so zero, negative, NaN or infinite aspects fall back to
    // 9:19.5.
    if (!(aspect > 0) || !std::isfinite(aspect))
        aspect = 9.0 / 19.5;
    return fit(QSizeF(aspect, 1.0), pane.adjusted(padding, padding, -padding, -padding));
}

}  // namespace zembra::PreviewGeometry
