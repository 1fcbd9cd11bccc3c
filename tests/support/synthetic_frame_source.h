#pragma once

#include "platform/frame_source.h"

#include <QSize>

#include <atomic>
#include <functional>

namespace zembra::test {

// A deterministic frame source: frame i has timestamp i / fps seconds and the picture
// pattern(size, i). Frames are pushed by the test, from any thread, in order.
class SyntheticFrameSource : public FrameSource {
public:
    SyntheticFrameSource(QSize size, int fps) : size_(size), fps_(fps) {}

    void start(SampleQueue& queue) override;
    void stop() override;

    // Queues the next `count` frames, at `size` when given.
    void push(int count, QSize size = {});
    // Reports a failure as a lost window would.
    void failNow(const QString& reason);
    // The next start throws CaptureError.
    void refuseStart() { refuseStart_ = true; }

    // Called when the source is stopped, on the main thread.
    std::function<void()> onStop;

    int framesPushed() const { return next_; }
    bool isStarted() const { return queue_ != nullptr; }
    int startCount() const { return starts_; }

    // A picture that differs in every frame and in every region: a gradient, a bar that moves
    // in the upper half, and the frame number's low 8 bits as black (1) or red (0) blocks
    // along the bottom.
    static QImage pattern(QSize size, int index);
    // The frame number `pattern` drew, read back from its blocks (survives lossy coding).
    static int indexOf(const QImage& image);
    static qint64 timestampUs(int index, int fps) { return qint64(index) * 1000000 / fps; }

private:
    QSize size_;
    int fps_;
    SampleQueue* queue_ = nullptr;
    std::atomic<int> next_{0};
    bool refuseStart_ = false;
    int starts_ = 0;
};

}  // namespace zembra::test
