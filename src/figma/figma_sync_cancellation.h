#pragma once

#include "platform/transport_error.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zembra {

// The stop switch of one comment sync, shared by its worker and the main thread. Once
// cancelled, every request the run waits for ends at once as a cancelled transfer, and no
// main-thread call of the run starts any more.
class FigmaSyncCancellation : public std::enable_shared_from_this<FigmaSyncCancellation> {
public:
    // `mainThread` receives the run's main-thread calls; it lives on the main thread.
    explicit FigmaSyncCancellation(QObject* mainThread) : mainThread_(mainThread) {}

    void cancel();
    bool isCancelled() const;

    // A future that ends with `future`, or fails with TransportError::cancelled once the run
    // is cancelled, whichever comes first.
    template <class T>
    QFuture<T> guard(QFuture<T> future);

    // Runs `work` on the main thread and waits for it; its exception is rethrown here. Throws
    // FigmaSyncError::cancelled, without running it, when the run is cancelled before the
    // main thread takes the work up. Work already running on the main thread is waited for:
    // cancelling happens on the main thread too, so it cannot overlap.
    void callOnMainThread(const std::function<void()>& work);

private:
    // Runs `action` when the run is cancelled; false, without running it, when it already is.
    bool whenCancelled(std::function<void()> action);

    QPointer<QObject> mainThread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
    std::vector<std::function<void()>> onCancel_;
};

template <class T>
QFuture<T> FigmaSyncCancellation::guard(QFuture<T> future)
{
    struct Relay {
        QPromise<T> promise;
        std::atomic_flag settled = ATOMIC_FLAG_INIT;
    };
    auto relay = std::make_shared<Relay>();
    relay->promise.start();
    QFuture<T> out = relay->promise.future();
    auto cancelRelay = [relay] {
        if (relay->settled.test_and_set())
            return;
        relay->promise.setException(
            std::make_exception_ptr(TransportError(TransportError::Kind::cancelled, QString())));
        relay->promise.finish();
    };
    if (!whenCancelled(cancelRelay)) {
        cancelRelay();
        return out;
    }
    future.then(QtFuture::Launch::Sync, [relay](QFuture<T> done) {
        if (relay->settled.test_and_set())
            return;
        try {
            if constexpr (std::is_void_v<T>)
                done.waitForFinished();
            else
                relay->promise.addResult(done.result());
        } catch (...) {
            relay->promise.setException(std::current_exception());
        }
        relay->promise.finish();
    });
    return out;
}

}  // namespace zembra
