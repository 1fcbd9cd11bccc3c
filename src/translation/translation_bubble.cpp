/*
 * Places a translation bubble next to its anchor line within bounds and builds its rounded outline
 * with a tail. layout measures the text at a width limit and chooses above or below. path draws
 * the tail-down outline and mirrors it when the tail must point up.
 */
#include "translation/translation_bubble.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace zembra::TranslationBubble {

Layout layout(const std::function<QSizeF(qreal widthLimit)>& measure, const QRectF& anchor, const QRectF& bounds)
{
    Layout result;
    const qreal available = bounds.width() - 16;
    // Bounds 300 wide give 284 available and a limit of 266. Bounds 100 wide give 84 and the floor
    // of 80. Anything from 320 up gives 302.
    result.textWidthLimit = available < 320 ? std::max(available - 18, qreal(80)) : qreal(302);
    const QSizeF text = measure(result.textWidthLimit);
    const qreal width = std::ceil(text.width()) + 18;
    // 18 of horizontal padding, 10 of vertical padding plus the tail's 6.
    const qreal height = std::ceil(text.height()) + 10 + tail.height();

    qreal top = anchor.top() - 1 - height;
    // The bubble goes above the anchor unless that would cross the top of bounds; then it goes
    // below.
    result.tailBelow = top >= bounds.top();
    if (!result.tailBelow)
        top = anchor.bottom() + 1;
    qreal left = std::max(anchor.center().x() - width / 2, bounds.left() + 4);
    // The bubble is centred over the anchor and kept 4 inside each side. When it is wider than
    // bounds, the inner max pins it to the left margin.
    left = std::min(left, std::max(bounds.right() - width - 4, bounds.left() + 4));
    result.rect = QRectF(left, top, width, height);
    result.tailX = anchor.center().x() - left;
    return result;
}

QPainterPath tailDownPath(const QSizeF& size, qreal tailX)
{
    const qreal r = radius;
    const qreal tw = tail.width();
    const qreal th = tail.height();
    const qreal w = size.width();
    // The body is at least 2r tall so that the two bottom arcs fit.
    const qreal body = std::max(size.height() - th, 2 * r);
    qreal centre = std::max(tailX, r + tw);
    // The tail is kept between r + tw and w − r − tw (17 and 83 for w = 100), away from the
    // corners. In a bubble too narrow for that range it sits at r + tw.
    centre = std::min(centre, std::max(w - r - tw, r + tw));

    QPainterPath p;
    p.moveTo(r, 0);
    p.lineTo(w - r, 0);
    p.arcTo(QRectF(w - 2 * r, 0, 2 * r, 2 * r), 90, -90);
    p.lineTo(w, body - r);
    p.arcTo(QRectF(w - 2 * r, body - 2 * r, 2 * r, 2 * r), 0, -90);
    p.lineTo(centre + tw / 2, body);
    p.lineTo(centre, body + th);
    p.lineTo(centre - tw / 2, body);
    p.lineTo(r, body);
    p.arcTo(QRectF(0, body - 2 * r, 2 * r, 2 * r), 270, -90);
    p.lineTo(0, r);
    p.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
    p.closeSubpath();
    return p;
}

QPainterPath path(const QSizeF& size, qreal tailX, bool tailBelow)
{
    QPainterPath down = tailDownPath(size, tailX);
    if (tailBelow)
        return down;
    // Maps y to height − y, turning the tail-down outline into one whose tail is at the top.
    return QTransform(1, 0, 0, -1, 0, size.height()).map(down);
}

}  // namespace zembra::TranslationBubble
