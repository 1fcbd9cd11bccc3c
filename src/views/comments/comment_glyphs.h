#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;
class QWidget;

// The small symbols and the white card the comment views share, drawn here so they look the
// same on every desktop.
namespace zembra::CommentGlyphs {

enum class Glyph { checkmark, arrowUp, trash, pencil, xmark, openExternal, person };

// The accent of the comment views, #0D99FF in both appearances.
QColor figmaBlue();
// The system grey.
QColor grey();
// The grey of texts on the white cards (times, notes, counts).
QColor greyText();
QColor withAlpha(QColor color, double alpha);
// The faint grey capsule a card's reply field sits on: black at 5 %.
QColor fieldCapsuleFill();
// Black text on no background of its own, for the text fields on the white cards (or on the
// field capsule).
void useCardFieldColors(QWidget& field);

// The glyph fitted into `box`, stroked in `color` with lines of `weight` (1 is regular).
void draw(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color, double weight = 1);
QIcon icon(Glyph glyph, const QColor& color, int size = 16);

// Room a card's widget keeps around the card for its shadow.
inline constexpr int shadowRoom = 10;
// A white rounded card with a soft shadow two points down.
void paintCard(QPainter& p, const QRectF& card, double radius);

// The round avatar or, without image, the grey person placeholder, into `box`.
void drawAvatar(QPainter& p, const QRectF& box, const QImage* image);

}  // namespace zembra::CommentGlyphs
