#include "platform/background_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace zembra::BackgroundPriority {

void lowerCallingThread()
{
    // A nice value is the thread's own under Linux; 10 leaves the interface about nine tenths
    // of a core it shares with a worker.
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

}  // namespace zembra::BackgroundPriority
