/*
 * Draws each Symbol as line art on a 16-unit grid scaled to the requested pixel size, and builds
 * icons from it. addSymbol paints one symbol at 1×, 2× and 3× with a round-capped pen 1.5 grid
 * units wide and adds the pixmaps under a single icon mode. symbolIcon fills the Normal mode
 * alone, or Normal plus Disabled in a second colour. Outlines are stroked with the pen, and filled
 * parts use the pen's colour as their brush.
 */
#include "views/common/symbol_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <utility>

namespace zembra {
namespace {

// Paints `symbol` into an s-by-s pixel square with the pen the caller set. Cases that fill or
// recolour set their own brush or pen; some restore them with save/restore and others leave them
// changed, since nothing is drawn after a case.
void draw(QPainter& p, Symbol symbol, double s)
{
    // For example, s = 32 (a 16 px icon at 2×) gives w = 2, so the grid point (8, 8) lands at
    // pixel (16, 16), the centre.
    const double w = s / 16.0;  // one unit of the 16-unit design grid
    switch (symbol) {
    // A ring of radius 5.5, spanning 2.5 to 13.5, crossed by four ticks from 0.5 units in from
    // each edge. Each tick stops 3.5 units short of the centre.
    case Symbol::scope:
        p.drawEllipse(QPointF(8 * w, 8 * w), 5.5 * w, 5.5 * w);
        p.drawLine(QPointF(8 * w, 0.5 * w), QPointF(8 * w, 4.5 * w));
        p.drawLine(QPointF(8 * w, 11.5 * w), QPointF(8 * w, 15.5 * w));
        p.drawLine(QPointF(0.5 * w, 8 * w), QPointF(4.5 * w, 8 * w));
        p.drawLine(QPointF(11.5 * w, 8 * w), QPointF(15.5 * w, 8 * w));
        break;
    // Two 11-unit strokes crossing at the centre, with 2.5 units of margin at each end.
    case Symbol::plus:
        p.drawLine(QPointF(8 * w, 2.5 * w), QPointF(8 * w, 13.5 * w));
        p.drawLine(QPointF(2.5 * w, 8 * w), QPointF(13.5 * w, 8 * w));
        break;
    case Symbol::grid:
        // Four 5-unit squares at offsets 2 and 9, leaving a 2-unit gap between them (2 + 5 = 7,
        // and 9 − 7 = 2).
        for (const double x : {2.0, 9.0}) {
            for (const double y : {2.0, 9.0})
                p.drawRoundedRect(QRectF(x * w, y * w, 5 * w, 5 * w), 1.2 * w, 1.2 * w);
        }
        break;
    case Symbol::search:
        p.drawEllipse(QPointF(6.5 * w, 6.5 * w), 4.5 * w, 4.5 * w);
        // The handle starts at (10, 10), about 4.95 units from the lens centre, just past the
        // 4.5-unit rim.
        p.drawLine(QPointF(10 * w, 10 * w), QPointF(14.5 * w, 14.5 * w));
        break;
    case Symbol::sidebar:
        p.drawRoundedRect(QRectF(1.5 * w, 2.5 * w, 13 * w, 11 * w), 2 * w, 2 * w);
        // The divider at x = 6 splits the window outline into a narrow left pane.
        p.drawLine(QPointF(6 * w, 2.5 * w), QPointF(6 * w, 13.5 * w));
        break;
    case Symbol::speakerOn:
    case Symbol::speakerOff: {
        // A box 3 units wide joined to a cone that widens to the full height 2.5 to 13.5 at x =
        // 8.5.
        QPainterPath body;
        body.moveTo(1.5 * w, 6 * w);
        body.lineTo(4.5 * w, 6 * w);
        body.lineTo(8.5 * w, 2.5 * w);
        body.lineTo(8.5 * w, 13.5 * w);
        body.lineTo(4.5 * w, 10 * w);
        body.lineTo(1.5 * w, 10 * w);
        body.closeSubpath();
        p.save();
        // Filled in the pen's colour inside save/restore, so the brush does not also fill the
        // waves or the cross drawn after.
        p.setBrush(p.pen().color());
        p.drawPath(body);
        p.restore();
        if (symbol == Symbol::speakerOn) {
            // Arc angles are in sixteenths of a degree: start −50° and sweep 100°, an arc on the
            // right side. The two arcs are nested waves.
            p.drawArc(QRectF(6 * w, 5 * w, 6 * w, 6 * w), -50 * 16, 100 * 16);
            p.drawArc(QRectF(5 * w, 2.5 * w, 10 * w, 11 * w), -50 * 16, 100 * 16);
        } else {
            // A cross of two 4.5-unit diagonals to the right of the cone.
            p.drawLine(QPointF(10.5 * w, 5.5 * w), QPointF(15 * w, 10.5 * w));
            p.drawLine(QPointF(15 * w, 5.5 * w), QPointF(10.5 * w, 10.5 * w));
        }
        break;
    }
    case Symbol::record:
        p.drawEllipse(QPointF(8 * w, 8 * w), 6.5 * w, 6.5 * w);
        p.save();
        p.setBrush(p.pen().color());
        // A ring of radius 6.5 around a dot of radius 3 filled in the pen's colour.
        p.drawEllipse(QPointF(8 * w, 8 * w), 3 * w, 3 * w);
        p.restore();
        break;
    case Symbol::phone:
        // A tall rounded body 8 by 14.5 units, with a short 2.4-unit line near its top.
        p.drawRoundedRect(QRectF(4 * w, 0.75 * w, 8 * w, 14.5 * w), 2 * w, 2 * w);
        p.drawLine(QPointF(6.8 * w, 2.4 * w), QPointF(9.2 * w, 2.4 * w));
        break;
    case Symbol::addToStack:
        // A front square from (1.5, 4.5) to (11.5, 14.5). The two lines after it are the top and
        // right edges of a square behind, shifted 3 units up and right.
        p.drawRoundedRect(QRectF(1.5 * w, 4.5 * w, 10 * w, 10 * w), 1.5 * w, 1.5 * w);
        p.drawLine(QPointF(4.5 * w, 1.5 * w), QPointF(14.5 * w, 1.5 * w));
        p.drawLine(QPointF(14.5 * w, 1.5 * w), QPointF(14.5 * w, 11.5 * w));
        // A plus centred on the front square's centre (6.5, 9.5), each arm 2.5 units long.
        p.drawLine(QPointF(6.5 * w, 7 * w), QPointF(6.5 * w, 12 * w));
        p.drawLine(QPointF(4 * w, 9.5 * w), QPointF(9 * w, 9.5 * w));
        break;
    case Symbol::plusSquare:
        // A 13-unit rounded square with a 7-unit plus at its centre.
        p.drawRoundedRect(QRectF(1.5 * w, 1.5 * w, 13 * w, 13 * w), 2.5 * w, 2.5 * w);
        p.drawLine(QPointF(8 * w, 4.5 * w), QPointF(8 * w, 11.5 * w));
        p.drawLine(QPointF(4.5 * w, 8 * w), QPointF(11.5 * w, 8 * w));
        break;
    case Symbol::reveal: {
        // A folder with an arrow out of it.
        QPainterPath folder;
        // A closed folder outline with a tab rising 1.5 units between x = 6 and 7.5.
        folder.moveTo(1.5 * w, 13.5 * w);
        folder.lineTo(1.5 * w, 3 * w);
        folder.lineTo(6 * w, 3 * w);
        folder.lineTo(7.5 * w, 4.5 * w);
        folder.lineTo(14.5 * w, 4.5 * w);
        folder.lineTo(14.5 * w, 13.5 * w);
        folder.closeSubpath();
        p.drawPath(folder);
        // A diagonal shaft ending at (10.5, 6.5), whose arrowhead arms run 3 units left and 3
        // units down from that tip.
        p.drawLine(QPointF(6 * w, 11 * w), QPointF(10.5 * w, 6.5 * w));
        p.drawLine(QPointF(7.5 * w, 6.5 * w), QPointF(10.5 * w, 6.5 * w));
        p.drawLine(QPointF(10.5 * w, 6.5 * w), QPointF(10.5 * w, 9.5 * w));
        break;
    }
    case Symbol::trash:
        // A lid line across y = 4, a handle rising to y = 2 between x 6 and 10, and a can below
        // with two upright slats.
        p.drawLine(QPointF(2 * w, 4 * w), QPointF(14 * w, 4 * w));
        p.drawLine(QPointF(6 * w, 4 * w), QPointF(6.5 * w, 2 * w));
        p.drawLine(QPointF(6.5 * w, 2 * w), QPointF(9.5 * w, 2 * w));
        p.drawLine(QPointF(9.5 * w, 2 * w), QPointF(10 * w, 4 * w));
        p.drawRoundedRect(QRectF(3.5 * w, 4 * w, 9 * w, 10.5 * w), 1.5 * w, 1.5 * w);
        p.drawLine(QPointF(6.5 * w, 7 * w), QPointF(6.5 * w, 11.5 * w));
        p.drawLine(QPointF(9.5 * w, 7 * w), QPointF(9.5 * w, 11.5 * w));
        break;
    case Symbol::filter:
        // Three centred bars of 12, 7 and 3 units stepping down, like a funnel.
        p.drawLine(QPointF(2 * w, 4 * w), QPointF(14 * w, 4 * w));
        p.drawLine(QPointF(4.5 * w, 8 * w), QPointF(11.5 * w, 8 * w));
        p.drawLine(QPointF(6.5 * w, 12 * w), QPointF(9.5 * w, 12 * w));
        break;
    case Symbol::xmark:
        p.drawLine(QPointF(4 * w, 4 * w), QPointF(12 * w, 12 * w));
        p.drawLine(QPointF(12 * w, 4 * w), QPointF(4 * w, 12 * w));
        break;
    case Symbol::cursor:
        // A seven-point arrow pointer. It is stroked as an outline, since addSymbol sets no brush.
        p.drawPolygon(QPolygonF({QPointF(4 * w, 1.5 * w), QPointF(4 * w, 13 * w), QPointF(6.8 * w, 10.3 * w),
                                 QPointF(9 * w, 14.5 * w), QPointF(10.8 * w, 13.6 * w), QPointF(8.6 * w, 9.5 * w),
                                 QPointF(12.3 * w, 9.5 * w)}));
        break;
    case Symbol::hand: {
        // Four fingers rising from y = 9 to tops of 5, 2.5, 3 and 5. The palm curve joins the
        // outer two below them.
        for (const auto& [x, top] : {std::pair{4.5, 5.0}, {7, 2.5}, {9.5, 3}, {12, 5}})
            p.drawLine(QPointF(x * w, 9 * w), QPointF(x * w, top * w));
        QPainterPath palm(QPointF(4.5 * w, 9 * w));
        palm.cubicTo(QPointF(4.5 * w, 13 * w), QPointF(6 * w, 14.5 * w), QPointF(8.5 * w, 14.5 * w));
        palm.cubicTo(QPointF(11 * w, 14.5 * w), QPointF(12 * w, 12.5 * w), QPointF(12 * w, 9 * w));
        p.drawPath(palm);
        break;
    }
    case Symbol::rectangle:
        p.drawRoundedRect(QRectF(2 * w, 4 * w, 12 * w, 8 * w), 1.5 * w, 1.5 * w);
        break;
    case Symbol::circle:
        p.drawEllipse(QPointF(8 * w, 8 * w), 6 * w, 6 * w);
        break;
    case Symbol::clone: {
        p.drawRoundedRect(QRectF(1.5 * w, 1.5 * w, 8 * w, 8 * w), 1.2 * w, 1.2 * w);
        QPen dashed = p.pen();
        // Dash lengths count in pen widths: 1.2 drawn, then 1.4 blank.
        dashed.setDashPattern({1.2, 1.4});
        p.setPen(dashed);
        // The second 8-unit square overlaps the first by 3 units each way and is dashed. The pen
        // change is not undone, as drawing ends here.
        p.drawRoundedRect(QRectF(6.5 * w, 6.5 * w, 8 * w, 8 * w), 1.2 * w, 1.2 * w);
        break;
    }
    case Symbol::bubble: {
        QPainterPath bubble;
        // A rounded box whose tail is an open polyline meeting its bottom edge at x 4.5 and 8.
        bubble.addRoundedRect(QRectF(1.5 * w, 2 * w, 13 * w, 9.5 * w), 2.5 * w, 2.5 * w);
        p.drawPath(bubble);
        p.drawPolyline(QPolygonF({QPointF(4.5 * w, 11.5 * w), QPointF(4 * w, 14.5 * w), QPointF(8 * w, 11.5 * w)}));
        break;
    }
    case Symbol::undo:
    case Symbol::redo: {
        const bool back = symbol == Symbol::undo;
        // Mirrors across the grid's vertical centre for redo: x(12.5) is 12.5 units for undo and
        // 3.5 units for redo.
        const auto x = [&](double v) { return (back ? v : 16 - v) * w; };
        QPainterPath arc(QPointF(x(12.5), 13 * w));
        // A curve from low on one side sweeping up to the point (4, 5.5), where the arrowhead's
        // chevron points back.
        arc.cubicTo(QPointF(x(12.5), 8 * w), QPointF(x(10), 5.5 * w), QPointF(x(4), 5.5 * w));
        p.drawPath(arc);
        p.drawPolyline(QPolygonF({QPointF(x(6.8), 2.7 * w), QPointF(x(4), 5.5 * w), QPointF(x(6.8), 8.3 * w)}));
        break;
    }
    case Symbol::copy:
        // The front sheet, plus a polyline tracing the left and top edges of the sheet behind it.
        p.drawRoundedRect(QRectF(5.5 * w, 5 * w, 9 * w, 10 * w), 1.5 * w, 1.5 * w);
        p.drawPolyline(QPolygonF({QPointF(2 * w, 11 * w), QPointF(2 * w, 1.5 * w), QPointF(10 * w, 1.5 * w),
                                  QPointF(10 * w, 3 * w)}));
        break;
    case Symbol::paste:
        // A 11-by-12 board with a small 5-by-3 clip overlapping its top edge.
        p.drawRoundedRect(QRectF(2.5 * w, 3 * w, 11 * w, 12 * w), 1.5 * w, 1.5 * w);
        p.drawRoundedRect(QRectF(5.5 * w, 1.5 * w, 5 * w, 3 * w), 1 * w, 1 * w);
        break;
    case Symbol::zoomOut:
    case Symbol::zoomIn:
        // Both zoom symbols share the glass and the minus bar. Zoom in adds the vertical bar that
        // makes a plus.
        p.drawEllipse(QPointF(6.5 * w, 6.5 * w), 5 * w, 5 * w);
        p.drawLine(QPointF(10.2 * w, 10.2 * w), QPointF(14.5 * w, 14.5 * w));
        p.drawLine(QPointF(4 * w, 6.5 * w), QPointF(9 * w, 6.5 * w));
        if (symbol == Symbol::zoomIn)
            p.drawLine(QPointF(6.5 * w, 4 * w), QPointF(6.5 * w, 9 * w));
        break;
    case Symbol::fit:
        // Two diagonal arrows pointing inward to corners near the centre, each tip turned by a
        // right-angle head.
        p.drawLine(QPointF(2 * w, 2 * w), QPointF(6.5 * w, 6.5 * w));
        p.drawPolyline(QPolygonF({QPointF(6.5 * w, 3 * w), QPointF(6.5 * w, 6.5 * w), QPointF(3 * w, 6.5 * w)}));
        p.drawLine(QPointF(14 * w, 14 * w), QPointF(9.5 * w, 9.5 * w));
        p.drawPolyline(QPolygonF({QPointF(9.5 * w, 13 * w), QPointF(9.5 * w, 9.5 * w), QPointF(13 * w, 9.5 * w)}));
        break;
    case Symbol::playFill: {
        // The colour is read before the pen is cleared, so the fill matches the colour the caller
        // asked for.
        const QColor color = p.pen().color();
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(4 * w, 2 * w), QPointF(13.5 * w, 8 * w), QPointF(4 * w, 14 * w)}));
        p.restore();
        break;
    }
    case Symbol::pauseFill: {
        const QColor color = p.pen().color();
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Two 3.2-unit bars spaced 2.6 units apart (6.7 to 9.3).
        p.drawRoundedRect(QRectF(3.5 * w, 2.5 * w, 3.2 * w, 11 * w), 0.8 * w, 0.8 * w);
        p.drawRoundedRect(QRectF(9.3 * w, 2.5 * w, 3.2 * w, 11 * w), 0.8 * w, 0.8 * w);
        p.restore();
        break;
    }
    case Symbol::eye: {
        QPainterPath eye(QPointF(1.5 * w, 8 * w));
        // Two quadratic curves through control points 7 units above and below the middle form an
        // almond from x = 1.5 to 14.5.
        eye.quadTo(QPointF(8 * w, 1 * w), QPointF(14.5 * w, 8 * w));
        eye.quadTo(QPointF(8 * w, 15 * w), QPointF(1.5 * w, 8 * w));
        p.drawPath(eye);
        p.drawEllipse(QPointF(8 * w, 8 * w), 2.2 * w, 2.2 * w);
        break;
    }
    case Symbol::checkmarkCircle: {
        const QPen pen = p.pen();
        p.setPen(Qt::NoPen);
        // A disc in the pen's colour with a white tick over it. The tick keeps the pen's width, so
        // it matches other strokes.
        p.setBrush(pen.color());
        p.drawEllipse(QPointF(8 * w, 8 * w), 7 * w, 7 * w);
        QPen tick = pen;
        tick.setColor(Qt::white);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(4.8 * w, 8.2 * w), QPointF(7 * w, 10.4 * w), QPointF(11.2 * w, 5.8 * w)}));
        break;
    }
    case Symbol::checkmark:
        // Two joined strokes: a short one down-right, then a long one up to (12.5, 4.5).
        p.drawLine(QPointF(3.5 * w, 8.5 * w), QPointF(6.5 * w, 11.5 * w));
        p.drawLine(QPointF(6.5 * w, 11.5 * w), QPointF(12.5 * w, 4.5 * w));
        break;
    case Symbol::translate:
        // A Latin letter beside an ideograph.
        p.drawPolyline(QPolygonF({QPointF(1 * w, 14 * w), QPointF(4.75 * w, 3 * w), QPointF(8.5 * w, 14 * w)}));
        p.drawLine(QPointF(2.6 * w, 10 * w), QPointF(6.9 * w, 10 * w));
        // A bar at y = 5 with a stub rising from its middle, and two crossing diagonals below it.
        p.drawLine(QPointF(9.5 * w, 5 * w), QPointF(15.5 * w, 5 * w));
        p.drawLine(QPointF(12.5 * w, 2.5 * w), QPointF(12.5 * w, 5 * w));
        p.drawLine(QPointF(10.5 * w, 7 * w), QPointF(15 * w, 14 * w));
        p.drawLine(QPointF(14.5 * w, 7 * w), QPointF(10 * w, 14 * w));
        break;
    case Symbol::palette:
        // A painter's palette: a round board with a thumb hole and three dabs.
        p.drawEllipse(QPointF(8 * w, 8 * w), 6.5 * w, 6 * w);
        p.drawEllipse(QPointF(10.5 * w, 11 * w), 1.3 * w, 1.3 * w);
        for (const QPointF dab : {QPointF(5, 6), QPointF(8, 4.5), QPointF(11, 6)})
            p.drawEllipse(QPointF(dab.x() * w, dab.y() * w), 0.6 * w, 0.6 * w);
        break;
    case Symbol::camera:
        // A rounded body with a raised top edge between x 5 and 11 and a lens of radius 2.8.
        p.drawRoundedRect(QRectF(1.5 * w, 4.5 * w, 13 * w, 9 * w), 2 * w, 2 * w);
        p.drawPolyline(QPolygonF({QPointF(5 * w, 4.5 * w), QPointF(6.2 * w, 2.5 * w), QPointF(9.8 * w, 2.5 * w),
                                  QPointF(11 * w, 4.5 * w)}));
        p.drawEllipse(QPointF(8 * w, 9 * w), 2.8 * w, 2.8 * w);
        break;
    case Symbol::eyeSlash: {
        QPainterPath eye;
        // Like the eye above, but 1 unit wider on each side and crossed by a slash from lower left
        // to upper right.
        eye.moveTo(1 * w, 8 * w);
        eye.quadTo(8 * w, 1 * w, 15 * w, 8 * w);
        eye.quadTo(8 * w, 15 * w, 1 * w, 8 * w);
        p.drawPath(eye);
        p.drawEllipse(QPointF(8 * w, 8 * w), 2.2 * w, 2.2 * w);
        p.drawLine(QPointF(2.5 * w, 14 * w), QPointF(13.5 * w, 2 * w));
        break;
    }
    case Symbol::folder:
        // A closed folder outline, stroked only.
        p.drawPolygon(QPolygonF({QPointF(1.5 * w, 3.5 * w), QPointF(6 * w, 3.5 * w), QPointF(7.5 * w, 5 * w),
                                 QPointF(14.5 * w, 5 * w), QPointF(14.5 * w, 13 * w), QPointF(1.5 * w, 13 * w)}));
        break;
    case Symbol::chevronDown:
        // A chevron 9 units wide, dropping 4.5 units to its point.
        p.drawPolyline(QPolygonF({QPointF(3.5 * w, 6 * w), QPointF(8 * w, 10.5 * w), QPointF(12.5 * w, 6 * w)}));
        break;
    case Symbol::photo:
        // A framed landscape: a hill and a sun.
        p.drawRoundedRect(QRectF(1.5 * w, 3 * w, 13 * w, 10 * w), 1.5 * w, 1.5 * w);
        // A frame with two peaks on its floor and a sun of radius 1.2 in the upper right.
        p.drawPolyline(QPolygonF({QPointF(2 * w, 12 * w), QPointF(6.5 * w, 7.5 * w), QPointF(10 * w, 11 * w),
                                  QPointF(11.5 * w, 9.5 * w), QPointF(14 * w, 12 * w)}));
        p.drawEllipse(QPointF(11 * w, 6.2 * w), 1.2 * w, 1.2 * w);
        break;
    case Symbol::arrowRightCircle:
        // A ring of radius 6.5 with a shaft and a 2.5-unit arrowhead pointing right.
        p.drawEllipse(QPointF(8 * w, 8 * w), 6.5 * w, 6.5 * w);
        p.drawLine(QPointF(4.5 * w, 8 * w), QPointF(11 * w, 8 * w));
        p.drawPolyline(QPolygonF({QPointF(8.5 * w, 5.5 * w), QPointF(11 * w, 8 * w), QPointF(8.5 * w, 10.5 * w)}));
        break;
    case Symbol::share:
        // A tray with an arrow rising out of it.
        p.drawPolyline(QPolygonF({QPointF(5.5 * w, 6 * w), QPointF(3 * w, 6 * w), QPointF(3 * w, 14.5 * w),
                                  QPointF(13 * w, 14.5 * w), QPointF(13 * w, 6 * w), QPointF(10.5 * w, 6 * w)}));
        p.drawLine(QPointF(8 * w, 1.5 * w), QPointF(8 * w, 10 * w));
        p.drawPolyline(QPolygonF({QPointF(5.5 * w, 4 * w), QPointF(8 * w, 1.5 * w), QPointF(10.5 * w, 4 * w)}));
        break;
    case Symbol::link: {
        // Two interlocking rounded links on the diagonal.
        p.save();
        // Rotating −45° about the centre lays the capsules from lower left to upper right.
        p.translate(8 * w, 8 * w);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-7 * w, -2.6 * w, 8.2 * w, 5.2 * w), 2.6 * w, 2.6 * w);
        // Each capsule is 8.2 by 5.2 units. One spans −7 to 1.2 and the other −1.2 to 7, so they
        // overlap by 2.4 units.
        p.drawRoundedRect(QRectF(-1.2 * w, -2.6 * w, 8.2 * w, 5.2 * w), 2.6 * w, 2.6 * w);
        p.restore();
        break;
    }
    case Symbol::warningFill: {
        const QPen pen = p.pen();
        QPainterPath triangle;
        triangle.moveTo(8 * w, 1.5 * w);
        triangle.lineTo(15 * w, 14 * w);
        triangle.lineTo(1 * w, 14 * w);
        triangle.closeSubpath();
        // The triangle is filled in the pen's colour and stroked, so it keeps round corners. The
        // brush is left set, which the mark lines do not use.
        p.setBrush(pen.color());
        p.drawPath(triangle);
        QPen mark = pen;
        mark.setColor(Qt::white);
        p.setPen(mark);
        p.drawLine(QPointF(8 * w, 6 * w), QPointF(8 * w, 9.5 * w));
        // With the round-capped pen, a point draws a dot one pen width across.
        p.drawPoint(QPointF(8 * w, 12 * w));
        break;
    }
    case Symbol::sendToApp: {
        // A filled app square with an arrow leaving it to the upper right.
        const QPen pen = p.pen();
        p.setBrush(pen.color());
        // A filled 13-unit square. The arrow is drawn in white with no brush, so its head stays
        // open.
        p.drawRoundedRect(QRectF(1.5 * w, 1.5 * w, 13 * w, 13 * w), 3 * w, 3 * w);
        QPen arrow = pen;
        arrow.setColor(Qt::white);
        p.setPen(arrow);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(5 * w, 11 * w), QPointF(11 * w, 5 * w));
        p.drawPolyline(QPolygonF({QPointF(6.5 * w, 5 * w), QPointF(11 * w, 5 * w), QPointF(11 * w, 9.5 * w)}));
        break;
    }
    case Symbol::arrowDownToLine:
        // A shaft down to y = 10, a 3.5-unit arrowhead, and a base line at y = 13.5.
        p.drawLine(QPointF(8 * w, 2 * w), QPointF(8 * w, 10 * w));
        p.drawPolyline(QPolygonF({QPointF(4.5 * w, 6.5 * w), QPointF(8 * w, 10 * w), QPointF(11.5 * w, 6.5 * w)}));
        p.drawLine(QPointF(3 * w, 13.5 * w), QPointF(13 * w, 13.5 * w));
        break;
    }
}

void addSymbol(QIcon& icon, Symbol symbol, const QColor& color, int size, QIcon::Mode mode)
{
    // Pixmaps at 1×, 2× and 3× let the icon offer a sharp image on screens of each of those device
    // pixel ratios.
    for (const int ratio : {1, 2, 3}) {
        QPixmap pixmap(size * ratio, size * ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The width is 1.5 grid units in device pixels. For example, size 16 at ratio 2 gives 1.5
        // × 2 × 16 / 16 = 3 px.
        QPen pen(color, 1.5 * ratio * size / 16.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        draw(p, symbol, size * ratio);
        p.end();
        // With the ratio set, every pixmap has the same logical size, `size`, however many device
        // pixels it holds.
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap, mode);
    }
}

}  // namespace

QIcon symbolIcon(Symbol symbol, const QColor& color, int size)
{
    QIcon icon;
    addSymbol(icon, symbol, color, size, QIcon::Normal);
    return icon;
}

QIcon symbolIcon(Symbol symbol, const QColor& color, int size, const QColor& disabledColor)
{
    QIcon icon;
    addSymbol(icon, symbol, color, size, QIcon::Normal);
    // The Disabled pixmaps use their own colour in place of the style's automatic greying of the
    // Normal ones.
    addSymbol(icon, symbol, disabledColor, size, QIcon::Disabled);
    return icon;
}

}  // namespace zembra
