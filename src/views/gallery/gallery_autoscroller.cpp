/*
 * Scrolls the window's scroll areas while a screen is dragged. The selection's dragChanged signal
 * starts or stops a timer. Each tick gathers the scroll areas of the window's visible widgets and
 * describes each by its viewport rectangle in window coordinates and its document size. It then
 * asks GalleryAutoscroll to pick one area for each axis under the pointer, and moves that area's
 * bar by the step for the pointer's offset within the viewport.
 */
#include "views/gallery/gallery_autoscroller.h"

#include "gallery/gallery_autoscroll.h"
#include "gallery/gallery_selection.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QScrollBar>
#include <cmath>

namespace zembra {
namespace {

// Scroll areas in the order a depth-first walk meets them, a parent before its children.
void collect(QWidget* widget, std::vector<QAbstractScrollArea*>& out)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        out.push_back(area);
    for (QObject* child : widget->children()) {
        // A hidden widget's whole subtree is skipped, so areas inside hidden pages are never
        // offered.
        if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible())
            collect(w, out);
    }
}

void scroll(QScrollBar* bar, double d, double extent)
{
    const double movement = GalleryAutoscroll::step(d, extent);
    if (movement == 0)
        return;
    // A bar's range covers only what lies beyond one viewport, so extent 600 with maximum 1400
    // gives a 2000 long document.
    const double document = extent + bar->maximum();
    const int next = int(std::lround(GalleryAutoscroll::nextOrigin(bar->value(), movement, document, extent)));
    if (next != bar->value())
        bar->setValue(next);
}

}  // namespace

GalleryAutoscroller::GalleryAutoscroller(QWidget& host, GallerySelection& selection, QObject* parent)
    : QObject(parent), host_(host), selection_(selection), pointer_([] { return QCursor::pos(); })
{
    timer_.setInterval(GalleryAutoscroll::intervalMs);
    connect(&timer_, &QTimer::timeout, this, &GalleryAutoscroller::tick);
    connect(&selection_, &GallerySelection::dragChanged, this, [this] {
        if (selection_.dragged())
            timer_.start();
        else
            timer_.stop();
    });
}

void GalleryAutoscroller::tick()
{
    QWidget* window = host_.window();
    // Nothing scrolls while the window is missing or hidden.
    if (!window || !window->isVisible())
        return;
    const QPointF p = window->mapFromGlobal(pointer_());
    std::vector<QAbstractScrollArea*> areas;
    collect(window, areas);
    std::vector<GalleryAutoscroll::View> views;
    for (QAbstractScrollArea* area : areas) {
        QWidget* port = area->viewport();
        const QRectF rect(port->mapTo(window, QPoint(0, 0)), QSizeF(port->size()));
        const QSizeF document(rect.width() + area->horizontalScrollBar()->maximum(),
                              rect.height() + area->verticalScrollBar()->maximum());
        views.push_back({rect, document});
    }
    // The flag picks the axis: true for vertical, false for horizontal.
    if (const auto v = GalleryAutoscroll::pick(views, p, true))
        scroll(areas[*v]->verticalScrollBar(), p.y() - views[*v].rect.top(), views[*v].rect.height());
    if (const auto h = GalleryAutoscroll::pick(views, p, false))
        scroll(areas[*h]->horizontalScrollBar(), p.x() - views[*h].rect.left(), views[*h].rect.width());
}

}  // namespace zembra
