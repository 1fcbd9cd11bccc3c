/*
 * Measures the capsule's text with QTextLayout, one layout for each paragraph between line breaks,
 * summing the heights of every wrapped line.
 */
#include "editor/comment_pin_math.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>

#include <algorithm>

namespace zembra::CommentPinMath {

QFont font()
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(13);
    return f;
}

double lineHeight()
{
    return QFontMetricsF(font()).height();
}

double measuredTextHeight(const QString& text, double width, const QFont& font)
{
    QString measured = text;
    // A space makes an empty text, or the empty paragraph after a final break, lay out as a line
    // with the font's height.
    if (measured.isEmpty() || measured.endsWith(QLatin1Char('\n')))
        measured += QLatin1Char(' ');
    // The 10 is 5 of padding on each side; the floor of 1 keeps a narrow width from giving a zero
    // or negative line width.
    const double lineWidth = std::max(width - 10, 1.0);
    QTextOption option;
    // A word longer than the line still breaks inside itself instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double height = 0;
    for (const QString& paragraph : measured.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            height += line.height();
        }
        layout.endLayout();
    }
    return height;
}

}  // namespace zembra::CommentPinMath
