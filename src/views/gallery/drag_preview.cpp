/*
 * Paints the drag image in points at the given device pixel ratio: a rounded card in 6:13 phone
 * proportions, with the screen's picture cropped to fill it. For two or more screens it adds two
 * fainter cards offset 5 and 10 points and an accent count badge. size and render share cardHeight
 * and the header's margin, so render's image is exactly the size size reports.
 */
#include "views/gallery/drag_preview.h"

#include "design/palette.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace zembra::DragPreview {
namespace {

constexpr double phoneAspect = 6.0 / 13.0;
constexpr double radius = 10;
constexpr double badge = 22;

// Height from width at 13/6: a width of 84 gives 182.
double cardHeight(double w) { return w / phoneAspect; }

}  // namespace

QSize size(int count, double w)
{
    const double h = cardHeight(w);
    // Below two screens there are no back cards or badge, so the image is just the card rounded up
    // to whole points: 84 × 182.
    if (count < 2)
        return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
    // The back cards reach 10 points right and down; the margin holds them and the badge.
    return QSize(static_cast<int>(std::ceil(w + 10 + 2 * margin)), static_cast<int>(std::ceil(h + 10 + 2 * margin)));
}

QImage render(const QImage& picture, int count, double w, ColorScheme scheme, const QColor& accent,
              qreal devicePixelRatio)
{
    const QSize points = size(count, w);
    // The buffer is the point size times the ratio; once the ratio is set on the image, the
    // painter works in points.
    QImage image(points * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const double h = cardHeight(w);
    // The top card sits inside the margin only when back cards and a badge need that room.
    const double pad = count >= 2 ? margin : 0;
    const QRectF top(pad, pad, w, h);
    const QColor fill = Palette::surfaceElevated().resolved(scheme);
    const QColor border = Palette::thumbnailBorder().resolved(scheme);
    const auto card = [&](const QRectF& r, double opacity) {
        p.setOpacity(opacity);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // Inset by half the 1-point pen so the border lies fully inside the card rather than
        // straddling its edge.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    };
    if (count >= 2) {
        // Farthest card first so each is painted over by the next: the one 10 points off at 0.55
        // opacity, the one 5 off at 0.8, then the top card opaque.
        card(top.translated(10, 10), 0.55);
        card(top.translated(5, 5), 0.8);
    }
    card(top, 1);
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(top, radius, radius);
        p.save();
        p.setClipPath(clip);
        // Fill the card, cutting what overflows.
        const QSizeF scaled = QSizeF(picture.size()).scaled(top.size(), Qt::KeepAspectRatioByExpanding);
        // Centred on the card, so the crop takes equal amounts off opposite sides.
        const QRectF target(top.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        p.drawImage(target, picture);
        p.restore();
        // The picture covered the first border, so it is drawn again on top.
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(top.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    if (count >= 2) {
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(11);
        p.setFont(font);
        const QString text = QString::number(count);
        // At least 22 wide, its own height, so one digit gives a circle; longer counts grow a
        // capsule with 5 points beside the text on each side.
        const double width = std::max(badge, QFontMetricsF(font).horizontalAdvance(text) + 10);
        // Its top-trailing corner 9 points right of and above the card's.
        const QRectF b(top.right() + 9 - width, top.top() - 9, width, badge);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(accent);
        // Inset by half the 1.5-point white ring so the ring stays inside the badge.
        p.drawRoundedRect(b.adjusted(0.75, 0.75, -0.75, -0.75), badge / 2, badge / 2);
        p.setPen(Qt::white);
        p.drawText(b, Qt::AlignCenter, text);
    }
    return image;
}

}  // namespace zembra::DragPreview
