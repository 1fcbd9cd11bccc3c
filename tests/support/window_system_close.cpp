/*
 * Delivers a close through Qt's window-system interface and waits for it to finish before
 * returning.
 */
#include "support/window_system_close.h"

#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace zembra::test {

bool closeFromWindowSystem(QWindow& window)
{
    return QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(&window);
}

}  // namespace zembra::test
