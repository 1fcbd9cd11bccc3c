#pragma once

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>

namespace zembra {

// Work done and work to do, written by a worker thread and read by the progress dialog; and
// the user's request to stop, written by the dialog and read by the worker.
struct ProgressCounter {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancelled{false};
    bool cancellable = false;  // the work asks `cancelled`, so the dialog offers Cancel

    void set(qint64 d, qint64 t)
    {
        total.store(t);
        done.store(d);
    }

    // What the worker asks; it keeps the counter alive for as long as the work holds it.
    static std::function<bool()> cancelCheck(const std::shared_ptr<ProgressCounter>& counter)
    {
        return [counter] { return counter->cancelled.load(); };
    }
};

}  // namespace zembra
