#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <functional>

// Where the translation bubble goes beside its line, and its outline.
namespace zembra::TranslationBubble {

inline constexpr qreal radius = 6;
inline constexpr QSizeF tail{11, 6};

struct Layout {
    qreal textWidthLimit = 0;
    QRectF rect;             // the whole bubble, tail included
    qreal tailX = 0;         // tail tip from the bubble's left edge
    bool tailBelow = true;   // above the line, pointing down
};

// `measure` gives the text's size when wrapped within a width.
Layout layout(const std::function<QSizeF(qreal widthLimit)>& measure, const QRectF& anchor, const QRectF& bounds);

// The outline with the tail at the bottom, in the rectangle's own coordinates.
QPainterPath tailDownPath(const QSizeF& size, qreal tailX);
// The outline, mirrored top to bottom when the tail points up.
QPainterPath path(const QSizeF& size, qreal tailX, bool tailBelow);

}  // namespace zembra::TranslationBubble
