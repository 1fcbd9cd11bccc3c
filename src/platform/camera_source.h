#pragma once

#include "platform/frame_source.h"

#include <QString>

#include <atomic>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace zembra {

// Frames of one camera through Qt Multimedia. The camera runs on the main thread; each frame
// is handed to the sample thread, converted there, and dropped when the previous one is still
// waiting (late frames are discarded).
class CameraSource : public FrameSource {
public:
    explicit CameraSource(QString deviceId);
    ~CameraSource() override;

    // Throws CaptureError when the camera is not attached or can't be opened.
    void start(SampleQueue& queue) override;
    void stop() override;

private:
    QString deviceId_;
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QVideoSink> sink_;
    std::shared_ptr<std::atomic<bool>> waiting_;
};

}  // namespace zembra
