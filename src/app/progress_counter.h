#pragma once

#include <QtGlobal>
#include <atomic>

namespace zembra {

// Work done and work to do, written by a worker thread and read by the progress dialog.
struct ProgressCounter {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};

    void set(qint64 d, qint64 t)
    {
        total.store(t);
        done.store(d);
    }
};

}  // namespace zembra
