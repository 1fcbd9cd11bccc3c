#include "platform/openmp_threads.h"

#include <dlfcn.h>

namespace zembra::OpenMPThreads {

void keepOnCallingThread()
{
    // Looked up rather than linked: the runtime is there only when Tesseract was built with it.
    // No active level means no region forks, whatever thread count it asks for.
    using SetMaxActiveLevels = void (*)(int);
    static const auto setMaxActiveLevels =
        reinterpret_cast<SetMaxActiveLevels>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setMaxActiveLevels)
        setMaxActiveLevels(0);
}

}  // namespace zembra::OpenMPThreads
