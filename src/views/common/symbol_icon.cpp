#include "views/common/symbol_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zembra {
namespace {

void draw(QPainter& p, Symbol symbol, double s)
{
    const double w = s / 16.0;  // one unit of the 16-unit design grid
    switch (symbol) {
    case Symbol::scope:
        p.drawEllipse(QPointF(8 * w, 8 * w), 5.5 * w, 5.5 * w);
        p.drawLine(QPointF(8 * w, 0.5 * w), QPointF(8 * w, 4.5 * w));
        p.drawLine(QPointF(8 * w, 11.5 * w), QPointF(8 * w, 15.5 * w));
        p.drawLine(QPointF(0.5 * w, 8 * w), QPointF(4.5 * w, 8 * w));
        p.drawLine(QPointF(11.5 * w, 8 * w), QPointF(15.5 * w, 8 * w));
        break;
    case Symbol::plus:
        p.drawLine(QPointF(8 * w, 2.5 * w), QPointF(8 * w, 13.5 * w));
        p.drawLine(QPointF(2.5 * w, 8 * w), QPointF(13.5 * w, 8 * w));
        break;
    case Symbol::grid:
        for (const double x : {2.0, 9.0}) {
            for (const double y : {2.0, 9.0})
                p.drawRoundedRect(QRectF(x * w, y * w, 5 * w, 5 * w), 1.2 * w, 1.2 * w);
        }
        break;
    case Symbol::search:
        p.drawEllipse(QPointF(6.5 * w, 6.5 * w), 4.5 * w, 4.5 * w);
        p.drawLine(QPointF(10 * w, 10 * w), QPointF(14.5 * w, 14.5 * w));
        break;
    case Symbol::sidebar:
        p.drawRoundedRect(QRectF(1.5 * w, 2.5 * w, 13 * w, 11 * w), 2 * w, 2 * w);
        p.drawLine(QPointF(6 * w, 2.5 * w), QPointF(6 * w, 13.5 * w));
        break;
    case Symbol::plusSquare:
        p.drawRoundedRect(QRectF(1.5 * w, 1.5 * w, 13 * w, 13 * w), 2.5 * w, 2.5 * w);
        p.drawLine(QPointF(8 * w, 4.5 * w), QPointF(8 * w, 11.5 * w));
        p.drawLine(QPointF(4.5 * w, 8 * w), QPointF(11.5 * w, 8 * w));
        break;
    case Symbol::reveal: {
        // A folder with an arrow out of it.
        QPainterPath folder;
        folder.moveTo(1.5 * w, 13.5 * w);
        folder.lineTo(1.5 * w, 3 * w);
        folder.lineTo(6 * w, 3 * w);
        folder.lineTo(7.5 * w, 4.5 * w);
        folder.lineTo(14.5 * w, 4.5 * w);
        folder.lineTo(14.5 * w, 13.5 * w);
        folder.closeSubpath();
        p.drawPath(folder);
        p.drawLine(QPointF(6 * w, 11 * w), QPointF(10.5 * w, 6.5 * w));
        p.drawLine(QPointF(7.5 * w, 6.5 * w), QPointF(10.5 * w, 6.5 * w));
        p.drawLine(QPointF(10.5 * w, 6.5 * w), QPointF(10.5 * w, 9.5 * w));
        break;
    }
    case Symbol::trash:
        p.drawLine(QPointF(2 * w, 4 * w), QPointF(14 * w, 4 * w));
        p.drawLine(QPointF(6 * w, 4 * w), QPointF(6.5 * w, 2 * w));
        p.drawLine(QPointF(6.5 * w, 2 * w), QPointF(9.5 * w, 2 * w));
        p.drawLine(QPointF(9.5 * w, 2 * w), QPointF(10 * w, 4 * w));
        p.drawRoundedRect(QRectF(3.5 * w, 4 * w, 9 * w, 10.5 * w), 1.5 * w, 1.5 * w);
        p.drawLine(QPointF(6.5 * w, 7 * w), QPointF(6.5 * w, 11.5 * w));
        p.drawLine(QPointF(9.5 * w, 7 * w), QPointF(9.5 * w, 11.5 * w));
        break;
    case Symbol::filter:
        p.drawLine(QPointF(2 * w, 4 * w), QPointF(14 * w, 4 * w));
        p.drawLine(QPointF(4.5 * w, 8 * w), QPointF(11.5 * w, 8 * w));
        p.drawLine(QPointF(6.5 * w, 12 * w), QPointF(9.5 * w, 12 * w));
        break;
    case Symbol::xmark:
        p.drawLine(QPointF(4 * w, 4 * w), QPointF(12 * w, 12 * w));
        p.drawLine(QPointF(12 * w, 4 * w), QPointF(4 * w, 12 * w));
        break;
    case Symbol::checkmark:
        p.drawLine(QPointF(3.5 * w, 8.5 * w), QPointF(6.5 * w, 11.5 * w));
        p.drawLine(QPointF(6.5 * w, 11.5 * w), QPointF(12.5 * w, 4.5 * w));
        break;
    case Symbol::translate:
        // A Latin letter beside an ideograph.
        p.drawPolyline(QPolygonF({QPointF(1 * w, 14 * w), QPointF(4.75 * w, 3 * w), QPointF(8.5 * w, 14 * w)}));
        p.drawLine(QPointF(2.6 * w, 10 * w), QPointF(6.9 * w, 10 * w));
        p.drawLine(QPointF(9.5 * w, 5 * w), QPointF(15.5 * w, 5 * w));
        p.drawLine(QPointF(12.5 * w, 2.5 * w), QPointF(12.5 * w, 5 * w));
        p.drawLine(QPointF(10.5 * w, 7 * w), QPointF(15 * w, 14 * w));
        p.drawLine(QPointF(14.5 * w, 7 * w), QPointF(10 * w, 14 * w));
        break;
    case Symbol::chevronDown:
        p.drawPolyline(QPolygonF({QPointF(3.5 * w, 6 * w), QPointF(8 * w, 10.5 * w), QPointF(12.5 * w, 6 * w)}));
        break;
    case Symbol::photo:
        // A framed landscape: a hill and a sun.
        p.drawRoundedRect(QRectF(1.5 * w, 3 * w, 13 * w, 10 * w), 1.5 * w, 1.5 * w);
        p.drawPolyline(QPolygonF({QPointF(2 * w, 12 * w), QPointF(6.5 * w, 7.5 * w), QPointF(10 * w, 11 * w),
                                  QPointF(11.5 * w, 9.5 * w), QPointF(14 * w, 12 * w)}));
        p.drawEllipse(QPointF(11 * w, 6.2 * w), 1.2 * w, 1.2 * w);
        break;
    case Symbol::arrowRightCircle:
        p.drawEllipse(QPointF(8 * w, 8 * w), 6.5 * w, 6.5 * w);
        p.drawLine(QPointF(4.5 * w, 8 * w), QPointF(11 * w, 8 * w));
        p.drawPolyline(QPolygonF({QPointF(8.5 * w, 5.5 * w), QPointF(11 * w, 8 * w), QPointF(8.5 * w, 10.5 * w)}));
        break;
    }
}

}  // namespace

QIcon symbolIcon(Symbol symbol, const QColor& color, int size)
{
    QIcon icon;
    for (const int ratio : {1, 2, 3}) {
        QPixmap pixmap(size * ratio, size * ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(color, 1.5 * ratio * size / 16.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        draw(p, symbol, size * ratio);
        p.end();
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace zembra
