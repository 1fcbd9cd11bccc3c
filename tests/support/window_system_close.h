#pragma once

class QWindow;

namespace zembra::test {

// Closes a window as the window system does when its close button is pressed: through the
// platform's own way in, which drops the close of a window that a modal dialog blocks.
// True when the window took the close.
bool closeFromWindowSystem(QWindow& window);

}  // namespace zembra::test
