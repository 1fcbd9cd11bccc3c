#include "views/gallery/draggable_figma_chip.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zembra {

DraggableFigmaChip::DraggableFigmaChip(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    dragRunner = [](QDrag& drag, Qt::DropActions allowed) { return drag.exec(allowed, Qt::CopyAction); };
}

void DraggableFigmaChip::setContent(QWidget* content)
{
    if (content_ == content)
        return;
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (!content)
        return;
    // Mouse events pass through the content (and everything in it) to the chip.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout_->addWidget(content);
    updateGeometry();
}

QMimeData* DraggableFigmaChip::createMimeData() const
{
    if (url_.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls({url_});
    return data;
}

QPixmap DraggableFigmaChip::snapshot() const
{
    if (width() <= 0 || height() <= 0)
        return QPixmap();
    return const_cast<DraggableFigmaChip*>(this)->grab();
}

void DraggableFigmaChip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressPos_ = event->position().toPoint();
    event->accept();
}

void DraggableFigmaChip::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressPos_ || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - *pressPos_).manhattanLength() < QApplication::startDragDistance())
        return;
    const QPoint hotSpot = *pressPos_;
    pressPos_.reset();  // one press, one drag
    startDrag(hotSpot);
}

void DraggableFigmaChip::mouseReleaseEvent(QMouseEvent* event)
{
    pressPos_.reset();
    event->accept();
}

void DraggableFigmaChip::startDrag(const QPoint& hotSpot)
{
    QMimeData* data = createMimeData();
    if (!data)
        return;
    // On the heap: the chip may go away while the drag runs its own event loop.
    QPointer<DraggableFigmaChip> self(this);
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(snapshot());
    drag->setHotSpot(hotSpot);
    const DragRunner run = dragRunner;  // a copy: the member may go with the chip meanwhile
    const Qt::DropAction action = run ? run(*drag, Qt::CopyAction) : Qt::IgnoreAction;
    if (drag)
        drag->deleteLater();
    if (!self || action == Qt::IgnoreAction)
        return;
    // Later, and not at all once the chip is gone.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (onDropCompleted_)
                onDropCompleted_();
        },
        Qt::QueuedConnection);
}

}  // namespace zembra
