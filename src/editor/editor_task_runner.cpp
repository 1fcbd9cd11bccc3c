/*
 * Hands each piece of work to Qt's global thread pool.
 */
#include "editor/editor_task_runner.h"

#include <QThreadPool>

namespace zembra {

EditorTaskRunner backgroundTaskRunner()
{
    return [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
}

}  // namespace zembra
