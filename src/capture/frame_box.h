#pragma once

#include <QImage>
#include <QMutex>

namespace zembra {

// The capture service's latest frame: a one-slot mailbox written on the sample thread and read
// by stills and the live preview. The lock is held only to swap or copy the shared reference;
// pixels are never copied.
class FrameBox {
public:
    // Replaces the frame, received at `receivedUs` (monotonic microseconds); the previous one is
    // released after the lock is let go.
    void put(QImage frame, qint64 receivedUs);
    void put(QImage frame);
    // The latest frame (null before the first); never waits for a new one.
    QImage latest() const;
    // The latest frame when it was received at most `maxAgeUs` before `nowUs`, and not before
    // `sinceUs`; null otherwise.
    QImage fresh(qint64 nowUs, qint64 maxAgeUs, qint64 sinceUs = 0) const;
    // When the latest frame was received; 0 before the first.
    qint64 receivedUs() const;

private:
    mutable QMutex lock_;
    QImage frame_;
    qint64 receivedUs_ = 0;
};

}  // namespace zembra
