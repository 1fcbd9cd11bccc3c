#include "capture/frame_box.h"

#include <QMutexLocker>

namespace zembra {

void FrameBox::put(QImage frame)
{
    {
        QMutexLocker locked(&lock_);
        frame_.swap(frame);
    }
    // `frame` now holds the previous picture; freeing its pixels happens here, unlocked.
}

QImage FrameBox::latest() const
{
    QMutexLocker locked(&lock_);
    return frame_;
}

}  // namespace zembra
