/*
 * Paints a still mock-up of a phone screen inside a frame. It fills the frame with the elevated
 * surface colour, then stacks rounded bars in the separator colour from top to bottom at a fixed
 * spacing. Block heights scale with height, and line widths scale with width. The painter's state
 * is saved and restored around the drawing.
 */
#include "views/gallery/skeleton_content.h"

#include "design/palette.h"

#include <QPainter>

#include <algorithm>

namespace zembra {

void SkeletonContent::paint(QPainter& painter, const QRectF& frame, double height, double width, ColorScheme scheme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillRect(frame, Palette::surfaceElevated().resolved(scheme));
    painter.setBrush(Palette::separator().resolved(scheme));

    constexpr double padding = 12;
    constexpr double spacing = 9;
    const QRectF column = frame.adjusted(padding, padding, -padding, -padding);
    const double full = std::max(0.0, column.width());
    // Widths are clamped to the padded column, so a line wider than the column stops at its right
    // edge.
    const auto bar = [&](double x, double y, double w, double h, double radius) {
        painter.drawRoundedRect(QRectF(x, y, std::min(w, full), h), radius, radius);
    };

    double y = column.top();
    // A status bar: two short marks at either end.
    bar(column.left(), y, 26, 6, 2);
    // The right-hand mark is aligned to the column's right edge and shrinks with a column narrower
    // than 20.
    painter.drawRoundedRect(QRectF(column.right() - std::min(20.0, full), y, std::min(20.0, full), 6), 2, 2);
    y += 6 + spacing;
    // A picture block 28% of the height, for example 112 pixels for a height of 400.
    bar(column.left(), y, full, 0.28 * height, 6);
    y += 0.28 * height + spacing;
    bar(column.left(), y, 0.7 * width, 8, 3);
    y += 8 + spacing;
    bar(column.left(), y, 0.5 * width, 8, 3);
    y += 8 + spacing;
    bar(column.left(), y, full, 0.18 * height, 6);
    // The last line sits at the bottom, below a flexible space.
    bar(column.left(), std::max(y + 0.18 * height + spacing, column.bottom() - 8), 0.4 * width, 8, 3);
    painter.restore();
}

}  // namespace zembra
