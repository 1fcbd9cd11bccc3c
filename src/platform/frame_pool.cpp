/*
 * Hands out RGB32 images whose pixel buffers come from a free list kept in Shared under one mutex,
 * and whose Qt cleanup callback puts the buffer back once the last copy of the image is gone. Each
 * loan holds a shared_ptr to Shared, so the list outlives the pool while any image is still out. A
 * change of size empties the list and makes `ready` fresh buffers. A returned buffer of an old
 * size, or one past `keep`, is freed instead.
 */
#include "platform/frame_pool.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace zembra {

struct FramePool::Shared {
    std::mutex lock;
    QSize size;
    std::vector<std::unique_ptr<uchar[]>> free;
    int ready = 0;
    int keep = 0;
};

// One frame's pixels while an image holds them.
struct FramePool::Loan {
    std::shared_ptr<Shared> pool;
    uchar* pixels;
    QSize size;
};

namespace {

std::unique_ptr<uchar[]> newPixels(const QSize& size)
{
    const size_t bytes = size_t(size.width()) * size.height() * 4;
    auto pixels = std::make_unique_for_overwrite<uchar[]>(bytes);
    std::memset(pixels.get(), 0, bytes);  // the pages are taken now, not at the first grab into them
    return pixels;
}

}  // namespace

FramePool::FramePool(int ready, int keep) : shared_(std::make_shared<Shared>())
{
    shared_->ready = ready;
    shared_->keep = keep;
}

FramePool::~FramePool() = default;

QImage FramePool::take(const QSize& size)
{
    std::unique_ptr<uchar[]> pixels;
    int missing = 0;
    {
        std::lock_guard guard(shared_->lock);
        // A new size drops every kept buffer; a buffer still on loan keeps its old size in its
        // Loan, so the cleanup frees it rather than returning it.
        if (shared_->size != size) {
            shared_->size = size;
            shared_->free.clear();
            missing = shared_->ready;
        }
        if (!shared_->free.empty()) {
            pixels = std::move(shared_->free.back());
            shared_->free.pop_back();
        }
    }
    // The buffers are made and zeroed outside the lock, which is taken only for each push, so a
    // thread dropping an image is not held up by the zeroing.
    for (int i = 0; i < missing; ++i) {
        std::unique_ptr<uchar[]> made = newPixels(size);
        std::lock_guard guard(shared_->lock);
        shared_->free.push_back(std::move(made));
    }
    // This call saw the size change, so the list was empty when it looked and `pixels` is still
    // null; it takes one of the buffers just made.
    if (!pixels && missing > 0) {
        std::lock_guard guard(shared_->lock);
        pixels = std::move(shared_->free.back());
        shared_->free.pop_back();
    }
    if (!pixels)
        pixels = newPixels(size);
    // The Loan belongs to the cleanup callback, which runs on whichever thread drops the last copy
    // of the image and deletes the Loan there.
    auto* loan = new Loan{shared_, pixels.release(), size};
    return QImage(loan->pixels, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32,
                  [](void* info) {
                      std::unique_ptr<Loan> back(static_cast<Loan*>(info));
                      std::unique_ptr<uchar[]> pixels(back->pixels);
                      std::lock_guard guard(back->pool->lock);
                      // Example with keep 12: a buffer returned to a list of 11 is kept, making
                      // 12; the next one is freed when `pixels` goes out of scope.
                      if (back->pool->size == back->size && int(back->pool->free.size()) < back->pool->keep)
                          back->pool->free.push_back(std::move(pixels));
                  },
                  loan);
}

}  // namespace zembra
