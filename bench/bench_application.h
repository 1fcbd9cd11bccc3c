#pragma once

#include <QCoreApplication>

namespace zembra::bench {

// The models live on an event loop; benchmarks run without one unless made here.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "zembra_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

}  // namespace zembra::bench
