/*
 * Fits a top-level window to its screen. contentRoom subtracts a frame from the screen's available
 * area: the real frame once the window is shown and reports one, otherwise assumedFrame.
 * placeOnScreen caps the wanted size at that room, then centres the framed rectangle over a
 * visible parent window or the screen. It then clamps the rectangle so it lies whole on the
 * screen.
 */
#include "views/common/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace zembra {

QSize contentRoom(const QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    // With no screen at all the room is unbounded, so only the window's minimum size limits
    // placeOnScreen.
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize frame = assumedFrame;
    if (window.isVisible() && window.windowHandle()) {
        const QMargins m = window.windowHandle()->frameMargins();
        // A window that is not yet shown, or whose frame is not reported, reports null margins, so
        // assumedFrame stays.
        if (!m.isNull())
            frame = QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    // Kept at least 1×1, so a screen smaller than the frame never yields an empty or negative
    // size.
    return (screen->availableGeometry().size() - frame).expandedTo(QSize(1, 1));
}

void placeOnScreen(QWidget& window, QSize ideal)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    // The minimum size wins over the screen: a window larger than its room keeps its minimum, and
    // the clamp below then pins its top-left corner on the screen.
    const QSize size = ideal.boundedTo(contentRoom(window)).expandedTo(window.minimumSize());
    window.resize(size);
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QWidget* over = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    const QPoint centre = over && over->isVisible() ? over->geometry().center() : room.center();
    // The rectangle counts assumedFrame around the content, so the centring and the clamp treat
    // the title bar as part of the window.
    QRect placed(QPoint(0, 0), size + assumedFrame);
    placed.moveCenter(centre);
    // Whole on the screen, title bar included (a move places the frame's corner).
    placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() + 1 - placed.height())));
    window.move(placed.topLeft());
}

}  // namespace zembra
