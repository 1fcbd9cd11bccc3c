#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace zembra::test {

// The ceiling of the waits here. A wait ends as soon as what it waits for happens, so only a
// test that fails anyway reaches it; a loaded machine, which can take seconds, must not.
inline constexpr int waitCeilingMs = 60000;

// Runs the event loop until the future finishes or the time is up; true when it finished.
template <class T>
bool waitFor(const QFuture<T>& future, int timeoutMs = waitCeilingMs)
{
    if (future.isFinished())
        return true;
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    return future.isFinished();
}

// The future's result, or its exception rethrown.
template <class T>
T awaitResult(QFuture<T> future, int timeoutMs = waitCeilingMs)
{
    if (!waitFor(future, timeoutMs))
        throw std::runtime_error("the future did not finish in time");
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// The exception of type E the future failed with; absent when it succeeded. Other exceptions propagate.
template <class E, class T>
std::optional<E> awaitError(QFuture<T> future, int timeoutMs = waitCeilingMs)
{
    try {
        awaitResult(std::move(future), timeoutMs);
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

// Runs the event loop until `done` holds or the time is up.
template <class F>
bool waitUntil(F done, int timeoutMs = waitCeilingMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (done())
        return true;
    poll.start(5);
    loop.exec();
    return done();
}

// Processes events, deferred deletions included, until `done` holds or the time is up: the
// loop of QTest::qWaitFor under the common ceiling instead of its 5 s.
template <class F>
bool eventually(F done, int timeoutMs = waitCeilingMs)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    qint64 remaining = timeoutMs;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(remaining));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        remaining = deadline.remainingTime();
        if (remaining > 0)
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(10, remaining)));
        if (done())
            return true;
        remaining = deadline.remainingTime();
    } while (remaining > 0);
    return done();
}

}  // namespace zembra::test
