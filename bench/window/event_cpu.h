#pragma once

#include "main_thread_watch.h"

#include <QApplication>

#include <algorithm>

namespace zembra::bench {

// The window benchmarks' application: notes the main thread's own CPU time for each event it
// delivers (timers, queued calls and repaints included; events sent from within one count as
// part of it), so a figure can name the longest single piece of work whatever the load.
class EventCpuApplication : public QApplication {
public:
    using QApplication::QApplication;

    // The longest event since the last reset, in milliseconds of main-thread CPU.
    static double longestMs() { return longest; }
    static void reset() { longest = 0; }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth > 0 || QThread::currentThread() != thread())
            return deliver(receiver, event);
        const double before = threadCpuMs();
        const bool handled = deliver(receiver, event);
        longest = std::max(longest, threadCpuMs() - before);
        return handled;
    }

private:
    bool deliver(QObject* receiver, QEvent* event)
    {
        ++depth;
        const bool handled = QApplication::notify(receiver, event);
        --depth;
        return handled;
    }

    static inline double longest = 0;
    static inline thread_local int depth = 0;
};

}  // namespace zembra::bench
