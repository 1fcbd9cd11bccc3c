#pragma once

#include "library/flow_library.h"

#include <QDeadlineTimer>
#include <QGuiApplication>

namespace zembra::bench {

// The model lives on an event loop and stills with text need fonts; benchmarks run without
// an application unless made here, on the offscreen platform.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "zembra_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
}

// Runs the event loop until the model's indexing pass has ended; false when it did not
// within the time given.
inline bool waitForPass(const FlowLibrary& library, int timeoutMs = 1'800'000)
{
    // Sleeps between events: the pass posts one per flow and still.
    const QDeadlineTimer deadline(timeoutMs);
    while (library.ocrIndexing() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !library.ocrIndexing();
}

}  // namespace zembra::bench
