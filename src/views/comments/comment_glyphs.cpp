/*
 * Provides the colours, stroked glyphs, shadowed card and avatar painting that the comment widgets
 * share. draw() strokes each glyph on a 16-unit grid scaled to the shorter side of its box. icon()
 * renders that glyph into pixmaps at ratios 1 to 3, so QIcon can pick one per screen. The palette
 * helpers derive readable text colours through Contrast. draw, paintCard and drawAvatar save and
 * restore the painter, so callers keep their own pen, brush and transform.
 */
#include "views/comments/comment_glyphs.h"

#include "design/contrast.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

namespace zembra::CommentGlyphs {

QColor figmaBlue()
{
    return QColor::fromRgbF(13 / 255.0f, 0.6f, 1.0f);
}

QColor grey()
{
    return QColor(142, 142, 147);
}

QColor greyText()
{
    // Small print on the white cards: the grey as deep as its size needs to be read.
    return Contrast::readableOn(grey(), Qt::white, Contrast::smallTextRatio);
}

// The colour is taken by value, so the caller's colour is untouched; alpha runs from 0 to 1.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor fieldCapsuleFill()
{
    return withAlpha(Qt::black, 0.05);
}

void useCardFieldColors(QWidget& field)
{
    QPalette pal = field.palette();
    // A transparent base lets the white card, or the field capsule, show through the field.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Qt::black);
    // The dimmed black of a placeholder, as deep as it needs to be read on the field capsule
    // and so on the white card.
    const QColor capsule = Contrast::over(fieldCapsuleFill(), Qt::white);
    pal.setColor(QPalette::PlaceholderText, Contrast::readableOn(withAlpha(Qt::black, 0.4), capsule));
    pal.setColor(QPalette::Highlight, withAlpha(figmaBlue(), 0.3));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    field.setPalette(pal);
}

void draw(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color, double weight)
{
    // save and restore keep the translation and pen set below from leaking to the caller.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    // u is one sixteenth of the square's side. For example, a 24 × 20 box gives s = 20 and u =
    // 1.25, and the glyph is centred in a 20 × 20 square with a stroke of 1.875 at weight 1.
    const double u = s / 16.0;
    // The top-left of the centred square becomes the origin, so pt() coordinates run 0 to 16
    // inside it.
    p.translate(box.center() - QPointF(s / 2, s / 2));
    QPen pen(color, 1.5 * u * weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto pt = [u](double x, double y) { return QPointF(x * u, y * u); };
    switch (glyph) {
    case Glyph::checkmark: {
        QPainterPath path(pt(3, 8.5));
        path.lineTo(pt(6.5, 12));
        path.lineTo(pt(13, 4.5));
        p.drawPath(path);
        break;
    }
    case Glyph::arrowUp:
        p.drawLine(pt(8, 13.5), pt(8, 2.5));
        p.drawLine(pt(3.5, 7), pt(8, 2.5));
        p.drawLine(pt(12.5, 7), pt(8, 2.5));
        break;
    case Glyph::trash:
        p.drawLine(pt(2.5, 4), pt(13.5, 4));
        p.drawLine(pt(6, 4), pt(6.5, 2));
        p.drawLine(pt(6.5, 2), pt(9.5, 2));
        p.drawLine(pt(9.5, 2), pt(10, 4));
        p.drawLine(pt(4, 4), pt(4.8, 14));
        p.drawLine(pt(4.8, 14), pt(11.2, 14));
        p.drawLine(pt(11.2, 14), pt(12, 4));
        p.drawLine(pt(6.8, 6.5), pt(7, 11.5));
        p.drawLine(pt(9.2, 6.5), pt(9, 11.5));
        break;
    case Glyph::pencil: {
        QPainterPath path(pt(3, 13));
        path.lineTo(pt(3.5, 10));
        path.lineTo(pt(11, 2.5));
        path.lineTo(pt(13.5, 5));
        path.lineTo(pt(6, 12.5));
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(pt(9.5, 4), pt(12, 6.5));
        break;
    }
    case Glyph::xmark:
        p.drawLine(pt(3.5, 3.5), pt(12.5, 12.5));
        p.drawLine(pt(12.5, 3.5), pt(3.5, 12.5));
        break;
    case Glyph::openExternal:
        p.drawRoundedRect(QRectF(pt(2, 3), pt(13, 14)), 2 * u, 2 * u);
        p.drawLine(pt(7, 9), pt(14, 2));
        p.drawLine(pt(9.5, 2), pt(14, 2));
        p.drawLine(pt(14, 2), pt(14, 6.5));
        break;
    case Glyph::person:
        // The person glyph is filled, not stroked: a head circle, then the top half of an ellipse
        // spanning y 9 to 19, which ends flat at y 14 inside the square.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(pt(5, 2), pt(11, 8)));
        p.drawChord(QRectF(pt(2.5, 9), pt(13.5, 19)), 0, 180 * 16);
        break;
    }
    p.restore();
}

QIcon icon(Glyph glyph, const QColor& color, int size)
{
    QIcon result;
    for (const int ratio : {1, 2, 3}) {
        // Each pass paints the glyph into a pixmap of size times ratio device pixels.
        QPixmap pixmap(size * ratio, size * ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        draw(p, glyph, QRectF(0, 0, size * ratio, size * ratio), color);
        p.end();
        // Setting the ratio after painting lets QIcon treat all three pixmaps as the same logical
        // size.
        pixmap.setDevicePixelRatio(ratio);
        result.addPixmap(pixmap);
    }
    return result;
}

void paintCard(QPainter& p, const QRectF& card, double radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Six rounded rings, each one point larger and shifted 2 down, are filled in faint black; they
    // overlap, so the shade is deepest near the card and fades out over 6 points.
    for (int i = 1; i <= 6; ++i) {
        QPainterPath shade;
        shade.addRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
        p.fillPath(shade, QColor(0, 0, 0, 7));
    }
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    // The white card is filled last, covering the shadow beneath it.
    p.fillPath(path, Qt::white);
    p.restore();
}

void drawAvatar(QPainter& p, const QRectF& box, const QImage* image)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(box);
    if (image && !image->isNull()) {
        p.setClipPath(circle);
        // Scaled to fill, centred.
        const QSizeF scaled = QSizeF(image->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), *image);
    } else {
        QColor fill = grey();
        fill.setAlphaF(0.35f);
        p.fillPath(circle, fill);
        // The placeholder glyph is half the box's width, centred on the grey disc.
        const double glyph = box.width() / 2;
        draw(p, Glyph::person, QRectF(box.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), Qt::white);
    }
    p.restore();
}

}  // namespace zembra::CommentGlyphs
