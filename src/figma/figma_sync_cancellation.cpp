/*
 * Holds the run's cancelled flag, the actions waiting for it and a condition variable, all under
 * one mutex. cancel sets the flag once, fails the guarded futures through their registered
 * actions, and wakes any worker blocked in callOnMainThread, which queues work to the main-thread
 * object and waits on a per-call state.
 */
#include "figma/figma_sync_cancellation.h"

#include "figma/figma_sync_error.h"

#include <QThread>

namespace zembra {

void FigmaSyncCancellation::cancel()
{
    std::vector<std::function<void()>> actions;
    {
        const std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        cancelled_ = true;
        // Swapping the actions out under the lock runs each at most once. Running them after
        // unlocking lets one call back into this object without blocking on the mutex.
        actions.swap(onCancel_);
    }
    changed_.notify_all();
    for (const auto& action : actions)
        action();
}

bool FigmaSyncCancellation::isCancelled() const
{
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

bool FigmaSyncCancellation::whenCancelled(std::function<void()> action)
{
    const std::lock_guard lock(mutex_);
    if (cancelled_)
        return false;
    onCancel_.push_back(std::move(action));
    return true;
}

void FigmaSyncCancellation::callOnMainThread(const std::function<void()>& work)
{
    enum class State { queued, running, done, dropped };
    struct Call {
        State state = State::queued;
        std::exception_ptr error;
    };
    auto call = std::make_shared<Call>();
    QObject* target = mainThread_.data();
    {
        const std::lock_guard lock(mutex_);
        if (cancelled_ || !target)
            throw FigmaSyncError::cancelled();
    }
    // The caller is already on the main thread: queuing the work and then waiting would block the
    // very thread that must run it.
    if (QThread::currentThread() == target->thread()) {
        work();
        return;
    }

    // This requires the object to be held by a shared_ptr; the copy keeps the mutex and condition
    // alive for the queued lambda.
    auto self = shared_from_this();
    const bool posted = QMetaObject::invokeMethod(
        target,
        [self, call, work] {
            {
                const std::lock_guard lock(self->mutex_);
                // A call marked dropped by its waiter is skipped here, so work given up as
                // cancelled never runs late.
                if (self->cancelled_ || call->state != State::queued)
                    return;
                call->state = State::running;
            }
            try {
                work();
            } catch (...) {
                call->error = std::current_exception();
            }
            {
                const std::lock_guard lock(self->mutex_);
                call->state = State::done;
            }
            self->changed_.notify_all();
        },
        Qt::QueuedConnection);
    if (!posted)
        throw FigmaSyncError::cancelled();

    std::unique_lock lock(mutex_);
    // A call already running is waited for even after cancel; only one still queued is given up.
    changed_.wait(lock, [&] { return call->state == State::done || (cancelled_ && call->state == State::queued); });
    if (call->state != State::done) {
        // Never taken up: whatever the main thread does later, this work stays undone.
        call->state = State::dropped;
        throw FigmaSyncError::cancelled();
    }
    if (call->error)
        std::rethrow_exception(call->error);
}

}  // namespace zembra
