#pragma once

#include <QSize>

class QWidget;

namespace zembra {

// Room kept for a window's frame while the window manager hasn't told it yet: a title bar.
inline constexpr QSize assumedFrame{8, 40};

// The area a window's content may take on its screen: the screen's available area (without
// panels) less the window's frame.
QSize contentRoom(const QWidget& window);

// Sizes a top-level window to `ideal`, or less where its screen is smaller, and centres it
// on that screen (over its parent, for a dialog).
void placeOnScreen(QWidget& window, QSize ideal);

}  // namespace zembra
