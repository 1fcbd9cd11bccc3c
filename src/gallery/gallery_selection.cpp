#include "gallery/gallery_selection.h"

namespace zembra {

GallerySelection::GallerySelection(std::function<void()> beep, QObject* parent)
    : QObject(parent), beep_(std::move(beep))
{
}

void GallerySelection::setIds(const QSet<ScreenID>& ids)
{
    if (ids == ids_)
        return;
    ids_ = ids;
    Q_EMIT idsChanged();
}

void GallerySelection::setDrag(const ScreenID& dragged, const QSet<ScreenID>& carried)
{
    dragged_ = dragged;
    draggedIDs_ = carried;
    Q_EMIT dragChanged();
}

void GallerySelection::clearDrag()
{
    if (!dragged_ && draggedIDs_.isEmpty())
        return;
    dragged_.reset();
    draggedIDs_.clear();
    Q_EMIT dragChanged();
}

void GallerySelection::toggle(const ScreenID& id)
{
    if (ids_.remove(id)) {
        Q_EMIT idsChanged();
        return;
    }
    if (!ids_.isEmpty() && ids_.begin()->folder != id.folder) {
        if (beep_)
            beep_();
        return;
    }
    ids_.insert(id);
    Q_EMIT idsChanged();
}

}  // namespace zembra
