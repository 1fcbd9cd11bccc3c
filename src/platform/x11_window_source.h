#pragma once

#include "platform/frame_source.h"

#include <QByteArray>

#include <memory>

class QTimer;

namespace zembra {

class X11WindowGrabber;

// Frames of one X window, read on the sample thread at a fixed rate. The window's
// disappearance ends the source through the queue's failure report.
class X11WindowSource : public FrameSource {
public:
    explicit X11WindowSource(quint32 window, int fps = 30, QByteArray display = {});
    ~X11WindowSource() override;

    // Throws CaptureError when there is no X server or no such window.
    void start(SampleQueue& queue) override;
    void stop() override;

private:
    void tick();

    quint32 window_;
    int fps_;
    QByteArray display_;
    SampleQueue* queue_ = nullptr;
    std::unique_ptr<X11WindowGrabber> grabber_;  // used on the sample thread
    QTimer* timer_ = nullptr;                    // lives on the sample thread
};

}  // namespace zembra
