/*
 * Paints a scroll bar as a single rounded capsule where the style places the slider. Hover
 * tracking switches it between a thin and a thick form. The widget is not opaque, so whatever lies
 * behind shows around the capsule.
 */
#include "views/common/slim_scroll_bar.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace zembra {

SlimScrollBar::SlimScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    // WA_Hover makes entering and leaving repaint the bar, so the thickness follows the pointer.
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QRect SlimScrollBar::handleRect() const
{
    // An empty range (maximum not above minimum) means nothing scrolls, so no handle is drawn.
    if (maximum() <= minimum())
        return {};
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The style's own slider rectangle is the one QScrollBar hit-tests, so the capsule sits where
    // drags grab.
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void SlimScrollBar::paintEvent(QPaintEvent*)
{
    const QRect handle = handleRect();
    if (handle.isEmpty())
        return;
    const bool wide = underMouse() || isSliderDown();
    const int thickness = wide ? 8 : 5;
    QRectF capsule = handle;
    if (orientation() == Qt::Horizontal)
        capsule = QRectF(handle.left() + 2, height() - thickness - 2, handle.width() - 4, thickness);
    else
        capsule = QRectF(width() - thickness - 2, handle.top() + 2, thickness, handle.height() - 4);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(wide ? 0.45 : 0.3);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // A corner radius of half the thickness gives fully round ends.
    p.drawRoundedRect(capsule, thickness / 2.0, thickness / 2.0);
}

}  // namespace zembra
