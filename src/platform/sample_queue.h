#pragma once

#include "platform/video_frame.h"

#include <QObject>
#include <QString>
#include <functional>

namespace zembra {

// The capture service's one sample thread, as a frame source sees it.
class SampleQueue {
public:
    virtual ~SampleQueue() = default;
    // Any thread: runs `work` on the sample thread, in posting order.
    virtual void post(std::function<void()> work) = 0;
    // Any thread: runs `work` on the sample thread and waits for it. Never from the sample thread.
    virtual void runAndWait(const std::function<void()>& work) = 0;
    // Sample thread: takes one frame into the service.
    virtual void deliver(VideoFrame frame) = 0;
    // Any thread: the source stopped delivering for good.
    virtual void fail(const QString& reason) = 0;
    // An object living on the sample thread, to own timers there.
    virtual QObject* context() = 0;
};

}  // namespace zembra
