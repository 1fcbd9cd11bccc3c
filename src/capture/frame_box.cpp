/*
 * Guards one QImage and its receive time with a single mutex, so that a reader never sees a frame
 * paired with another frame's time.
 */
#include "capture/frame_box.h"

#include "platform/video_frame.h"

#include <QMutexLocker>

namespace zembra {

void FrameBox::put(QImage frame, qint64 receivedUs)
{
    {
        QMutexLocker locked(&lock_);
        frame_.swap(frame);
        receivedUs_ = receivedUs;
    }
    // `frame` now holds the previous picture; freeing its pixels happens here, unlocked.
}

void FrameBox::put(QImage frame)
{
    put(std::move(frame), monotonicMicroseconds());
}

QImage FrameBox::latest() const
{
    QMutexLocker locked(&lock_);
    return frame_;
}

QImage FrameBox::fresh(qint64 nowUs, qint64 maxAgeUs, qint64 sinceUs) const
{
    QMutexLocker locked(&lock_);
    // With maxAgeUs 100000, a frame received at 1000000 is stale at nowUs 1100001; it is also
    // rejected when sinceUs is 1000001.
    if (frame_.isNull() || nowUs - receivedUs_ > maxAgeUs || receivedUs_ < sinceUs)
        return {};
    return frame_;
}

qint64 FrameBox::receivedUs() const
{
    QMutexLocker locked(&lock_);
    return receivedUs_;
}

}  // namespace zembra
