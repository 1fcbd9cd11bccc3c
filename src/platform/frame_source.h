#pragma once

#include "platform/sample_queue.h"

namespace zembra {

// A camera or a window that delivers frames through the capture service's sample queue.
// start and stop are called on the main thread, once each.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Begins delivering; throws CaptureError when the source can't start.
    virtual void start(SampleQueue& queue) = 0;
    // Ends delivering: nothing of this source runs on the sample thread once it returns.
    virtual void stop() = 0;
};

}  // namespace zembra
