/*
 * Draws where a drop would land: a fixed-size rounded card with a dashed accent border and a faint
 * accent fill. When the count is two or more, a centred accent capsule shows "×N". setCount
 * repaints only on a change, and mouse events pass through the widget.
 */
#include "views/gallery/drop_ghost.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace zembra {

// Width rounds to the nearest pixel but height rounds up, so the ghost is never shorter than the
// tile it stands for.
DropGhost::DropGhost(double height, double width, QWidget* parent)
    : QWidget(parent), size_(int(std::lround(width)), int(std::ceil(height)))
{
    setObjectName(QStringLiteral("dropGhost"));
    setFixedSize(size_);
    // The drop itself is the band's; the ghost only shows where it goes.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize DropGhost::sizeHint() const { return size_; }

// Counts below two give an empty string, which paintEvent reads as "no badge".
QString DropGhost::countText(int count) { return count >= 2 ? QStringLiteral("\u00D7%1").arg(count) : QString(); }

void DropGhost::setCount(int count)
{
    // Same count: nothing to repaint.
    if (count == count_)
        return;
    count_ = count;
    update();
}

void DropGhost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.12);
    // Inset 1 so the 2-wide pen stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPen dashes(accent, 2);
    dashes.setDashPattern({3, 3});  // 6 pt dashes and gaps in pen widths
    p.setPen(dashes);
    p.setBrush(fill);
    p.drawRoundedRect(r, 10, 10);

    const QString text = countText(count_);
    if (text.isEmpty())
        return;
    QFont bold = font();
    bold.setBold(true);
    if (bold.pointSizeF() > 0)
        bold.setPointSizeF(bold.pointSizeF() * 1.1);
    p.setFont(bold);
    const QFontMetricsF metrics(bold);
    // Text plus 10 on each side and 5 above and below; a radius of half the height rounds the
    // ends.
    const QSizeF capsule(metrics.horizontalAdvance(text) + 20, metrics.height() + 10);
    const QRectF badge(QPointF(r.center().x() - capsule.width() / 2, r.center().y() - capsule.height() / 2), capsule);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, text);
}

}  // namespace zembra
