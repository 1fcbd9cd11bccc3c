/*
 * A test-driven FrameSource. start records the queue, and each push builds frames with a pattern
 * image and a timestamp. Each frame is posted to the queue for delivery, and stop drops the queue.
 * pattern draws the frame index as eight bit blocks, and indexOf reads it back, so tests can tell
 * which frames arrived.
 */
#include "support/synthetic_frame_source.h"

#include "platform/capture_error.h"

#include <QPainter>

namespace zembra::test {

void SyntheticFrameSource::start(SampleQueue& queue)
{
    // The refusal is one-shot: it is cleared before throwing, so the next start succeeds and
    // starts_ is not bumped.
    if (refuseStart_) {
        refuseStart_ = false;
        throw CaptureError(CaptureError::Kind::cameraUnavailable, QStringLiteral("refused by the test"));
    }
    ++starts_;
    queue_ = &queue;
}

void SyntheticFrameSource::stop()
{
    queue_ = nullptr;
    if (onStop)
        onStop();
}

void SyntheticFrameSource::push(int count, QSize size)
{
    // queue_ is read once, so every frame of this call goes to the same queue.
    SampleQueue* queue = queue_;
    if (!queue)
        return;
    const QSize frameSize = size.isValid() ? size : size_;
    for (int i = 0; i < count; ++i) {
        const int index = next_++;
        VideoFrame frame{pattern(frameSize, index), timestampUs(index, fps_)};
        // The lambda holds its own copy of the frame, and deliver runs wherever the queue runs
        // posted work.
        queue->post([queue, frame] { queue->deliver(frame); });
    }
}

void SyntheticFrameSource::failNow(const QString& reason)
{
    if (queue_)
        queue_->fail(reason);
}

QImage SyntheticFrameSource::pattern(QSize size, int index)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb((x * 255) / std::max(1, size.width() - 1), (y * 255) / std::max(1, size.height() - 1),
                          (index * 37) % 256);
    }
    QPainter painter(&image);
    const int bar = std::max(2, size.width() / 16);
    // The bar steps one bar width per frame. At width 160 the bar is 10 wide, so frame 3 draws it
    // at x = 30.
    painter.fillRect((index * bar) % std::max(1, size.width()), 0, bar, size.height() / 2, Qt::white);
    const int block = std::max(2, size.width() / 8);
    for (int bit = 0; bit < 8; ++bit)
        painter.fillRect(bit * block, size.height() - block, block, block, (index >> bit) & 1 ? Qt::black : Qt::red);
    return image;
}

int SyntheticFrameSource::indexOf(const QImage& image)
{
    const int block = std::max(2, image.width() / 8);
    int index = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // Samples each block's centre. Black and red differ in red, so red under 128 reads as a 1
        // bit.
        const QRgb centre = image.pixel(bit * block + block / 2, image.height() - block / 2 - 1);
        if (qRed(centre) < 128)
            index |= 1 << bit;
    }
    return index;
}

}  // namespace zembra::test
