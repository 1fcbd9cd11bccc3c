/*
 * Drives an X11WindowGrabber from a precise QTimer that lives on the sample queue's thread. start
 * builds the grabber, then creates and starts the timer inside runAndWait. Each tick hands a
 * non-null image to the queue with a monotonic timestamp. A CaptureError stops the timer and
 * reports the failure, and stop tears down the timer and grabber on that same thread.
 */
#include "platform/x11_window_source.h"

#include "platform/capture_error.h"
#include "platform/x11_window_grabber.h"

#include <QTimer>

namespace zembra {

X11WindowSource::X11WindowSource(quint32 window, int fps, QByteArray display)
    : window_(window), fps_(std::max(1, fps)), display_(std::move(display))
{
}

X11WindowSource::~X11WindowSource()
{
    stop();
}

void X11WindowSource::start(SampleQueue& queue)
{
    grabber_ = std::make_unique<X11WindowGrabber>(window_, display_);
    queue_ = &queue;
    queue.runAndWait([this] {
        timer_ = new QTimer;
        timer_->setTimerType(Qt::PreciseTimer);
        // Integer division: 30 fps gives 33 ms, and fps_ is at least 1, so this never divides by
        // zero.
        timer_->setInterval(1000 / fps_);
        QObject::connect(timer_, &QTimer::timeout, [this] { tick(); });
        timer_->start();
        tick();  // the first frame at once
    });
}

void X11WindowSource::stop()
{
    // A stop without a start, or a second stop, ends here, since only start sets queue_.
    if (!queue_)
        return;
    queue_->runAndWait([this] {
        delete timer_;
        timer_ = nullptr;
        grabber_.reset();
    });
    queue_ = nullptr;
}

void X11WindowSource::tick()
{
    if (!grabber_)
        return;
    try {
        QImage image = grabber_->grab();
        if (!image.isNull())
            queue_->deliver(VideoFrame{std::move(image), monotonicMicroseconds()});
    } catch (const CaptureError& e) {
        timer_->stop();
        queue_->fail(e.text());
    }
}

}  // namespace zembra
