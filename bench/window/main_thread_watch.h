#pragma once

#include "../load_average.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace zembra::bench {

inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

inline double percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
}

// The main thread's event passes while it runs: each pass's wall time (with preemption by
// other programs) and its own CPU time. The longest pass is how long the window stood still.
struct MainThreadWatch {
    double longestWall = 0;
    double longestCpu = 0;
    double cpu = 0;  // the whole run's main-thread CPU

    // Turns the event loop for `ms`, or until `done` (checked between passes).
    template <class Done>
    void spin(int ms, Done done)
    {
        const QDeadlineTimer deadline(ms);
        QElapsedTimer pass;
        while (!done() && !deadline.hasExpired()) {
            pass.start();
            const double before = threadCpuMs();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            const double spent = threadCpuMs() - before;
            cpu += spent;
            longestCpu = std::max(longestCpu, spent);
            longestWall = std::max(longestWall, static_cast<double>(pass.nsecsElapsed()) / 1e6);
            // Idle passes sleep a little, as the loop would, instead of spinning a core that
            // the background work needs.
            if (spent < 0.05)
                QThread::usleep(300);
        }
    }
    void spin(int ms)
    {
        spin(ms, [] { return false; });
    }
};

}  // namespace zembra::bench
