#pragma once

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

}  // namespace zembra::bench
