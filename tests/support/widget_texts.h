#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace zembra::test {

// A run of text as a widget painted it: the colour it was drawn in (the pen, with the painter's
// opacity in its alpha) and where, in the coordinates of the widget painted.
struct PaintedText {
    QString text;
    QColor ink;
    QRectF box;
};

// The texts `root` and its visible children paint now, as their paint events draw them.
std::vector<PaintedText> paintedTexts(QWidget& root);

// A painted text below the contrast it needs, with the background it was drawn on.
struct ContrastMiss {
    QString text;
    QColor ink;
    QColor ground;
    double ratio = 0;
};

// Every text `root` paints that reaches less than `minimum` against the colour behind it (the
// commonest pixel of its box as the window is drawn), in its own colour or as it is drawn (the
// mean of the five pixels that stand out most: smoothing keeps small thin text from reaching its
// colour, and one dark pixel where strokes meet is not what is read). Texts of disabled
// controls are left out, as the accessibility guidelines leave them out.
std::vector<ContrastMiss> unreadableTexts(QWidget& root, double minimum);

// Every text a user may read in `root`: what its widgets paint, and every label, button,
// placeholder, tab, item, tooltip and window title of `root` and its children, shown now or not,
// with the title, tooltip and key of every action (the menus' items).
QStringList userTexts(QWidget& root);

}  // namespace zembra::test
