#pragma once

#include "views/gallery/sidebar_list.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>

namespace zembra::test {

// Enters, moves over and drops on the list at `at`, as a drag under way does (QDrag::exec can't
// run offscreen). False when the list refused the drop.
inline bool dropAt(SidebarList& list, const QPoint& at)
{
    QMimeData data;
    data.setText(QStringLiteral("anything"));
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &move);
    QDropEvent dropped(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &dropped);
    list.endDrag();  // the drag's end, as after QDrag::exec
    return dropped.isAccepted();
}

}  // namespace zembra::test
