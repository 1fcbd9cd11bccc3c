#include "platform/background_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zembra::BackgroundPriority {

void lowerCallingThread()
{
    // A nice value is the thread's own under Linux; ten steps leave the interface about nine
    // tenths of a core it shares with a worker.
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        setpriority(PRIO_PROCESS, self, std::min(now + 10, 19));
}

}  // namespace zembra::BackgroundPriority
