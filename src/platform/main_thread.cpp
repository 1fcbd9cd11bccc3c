/*
 * Runs work on the application object's thread. It calls the work directly when there is no
 * application or the caller is already on that thread. Otherwise it queues the work there while
 * the caller blocks, and carries any exception back through an exception_ptr.
 */
#include "platform/main_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <exception>
#include <stdexcept>

namespace zembra {

void MainThread::call(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    std::exception_ptr error;
    const bool ran = QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!ran)
        throw std::runtime_error("the main thread did not run the work");
    if (error)
        std::rethrow_exception(error);
}

}  // namespace zembra
