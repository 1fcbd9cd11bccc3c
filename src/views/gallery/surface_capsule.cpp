/*
 * Paints a pill-shaped surface in three layers. First comes a faint black copy 1 pixel lower as a
 * shadow, then the surface fill, then a 1-pixel outline in the separator colour at 60% of its
 * alpha.
 */
#include "views/gallery/surface_capsule.h"

#include "design/palette.h"

#include <QPainter>

namespace zembra {

void paintSurfaceCapsule(QPainter& p, const QRectF& r, ColorScheme scheme)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A radius of half the height makes the ends fully round.
    const double radius = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 26));
    p.drawRoundedRect(r.translated(0, 1), radius, radius);
    p.setBrush(Palette::surface().resolved(scheme));
    p.drawRoundedRect(r, radius, radius);
    QColor edge = Palette::separator().resolved(scheme);
    edge.setAlphaF(edge.alphaF() * 0.6);
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1-pixel pen on pixel rows and columns, so the outline stays
    // inside the rectangle.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

}  // namespace zembra
