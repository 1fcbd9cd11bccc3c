#pragma once

#include <QImage>
#include <QMutex>

namespace zembra {

// The capture service's latest frame: a one-slot mailbox written on the sample thread and read
// by stills and the live preview. The lock is held only to swap or copy the shared reference;
// pixels are never copied.
class FrameBox {
public:
    // Replaces the frame; the previous one is released after the lock is let go.
    void put(QImage frame);
    // The latest frame (null before the first); never waits for a new one.
    QImage latest() const;

private:
    mutable QMutex lock_;
    QImage frame_;
};

}  // namespace zembra
