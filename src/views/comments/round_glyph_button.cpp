/*
 * Paints a fixed-size round button whose fill follows its enabled state, with its glyph drawn in
 * white in the middle.
 */
#include "views/comments/round_glyph_button.h"

#include <QPainter>

namespace zembra {

RoundGlyphButton::RoundGlyphButton(CommentGlyphs::Glyph glyph, int diameter, QColor enabledFill,
                                   QColor disabledFill, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), diameter_(diameter), enabledFill_(enabledFill),
      disabledFill_(disabledFill)
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void RoundGlyphButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(currentFill());
    p.drawEllipse(QRectF(rect()));
    const double g = diameter_ / 2.0;
    // The glyph fills the central half: a 24-point button draws it in the 12 × 12 square at (6,
    // 6).
    CommentGlyphs::draw(p, glyph_, QRectF(QPointF(g / 2, g / 2), QSizeF(g, g)), Qt::white, 1.3);
}

}  // namespace zembra
