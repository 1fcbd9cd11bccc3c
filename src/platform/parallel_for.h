#pragma once

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace zembra {

// Runs body(begin, end) over [0, count) in at most `maxChunks` chunks of at least `grain`,
// on the calling thread and on whichever pool threads are free right now. Nothing waits for
// a thread that is busy, so this never deadlocks when called from pool threads itself.
template <typename Body>
void parallelFor(int count, int grain, const Body& body, int maxChunks = QThread::idealThreadCount())
{
    const int chunks = std::min(maxChunks, count / std::max(1, grain));
    if (chunks <= 1) {
        if (count > 0)
            body(0, count);
        return;
    }
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < chunks;) {
            try {
                body(int(qint64(count) * i / chunks), int(qint64(count) * (i + 1) / chunks));
            } catch (...) {
                const std::lock_guard<std::mutex> guard(failureLock);
                failure = std::current_exception();
            }
        }
    };
    QSemaphore finished;
    int helpers = 0;
    while (helpers < std::min(chunks, QThread::idealThreadCount()) - 1 && QThreadPool::globalInstance()->tryStart([&] {
        work();
        finished.release();
    }))
        ++helpers;
    work();
    finished.acquire(helpers);
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace zembra
