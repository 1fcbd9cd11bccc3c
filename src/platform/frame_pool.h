#pragma once

#include <QImage>
#include <QSize>

#include <memory>

namespace zembra {

// Recycles the pixels of large frames. A frame's memory comes back here once every copy of the
// image is gone, instead of going back to the system, which hands fresh memory out one zeroed
// page at a time: thousands of page faults for a phone-sized frame, on the thread that grabs.
class FramePool {
public:
    // `ready`: frames of a new size made up front; `keep`: the most kept for reuse.
    explicit FramePool(int ready = 3, int keep = 12);
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // An RGB32 image of `size` to be written over. Any thread may drop it.
    QImage take(const QSize& size);

private:
    struct Shared;
    struct Loan;
    std::shared_ptr<Shared> shared_;
};

}  // namespace zembra
