/*
 * Opens one camera by its id, wires a capture session, camera and video sink, and posts each sink
 * frame to the SampleQueue for conversion and delivery. A shared flag lets only one frame wait in
 * the queue at a time; later arrivals are dropped while it waits. start builds everything in
 * locals and moves it into the members only after the camera starts without error, so a throw
 * leaves the source stopped. stop and the destructor disconnect and tear it down.
 */
#include "platform/camera_source.h"

#include "platform/capture_error.h"

#include <QCamera>
#include <QCameraDevice>
#include <QColorSpace>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace zembra {

CameraSource::CameraSource(QString deviceId) : deviceId_(std::move(deviceId)) {}

CameraSource::~CameraSource()
{
    stop();
}

void CameraSource::start(SampleQueue& queue)
{
    QCameraDevice device;
    // The loop keeps the last match. No match leaves device null, which the next check turns into
    // cameraUnavailable.
    for (const QCameraDevice& candidate : QMediaDevices::videoInputs()) {
        if (QString::fromUtf8(candidate.id()) == deviceId_)
            device = candidate;
    }
    if (device.isNull())
        throw CaptureError(CaptureError::Kind::cameraUnavailable, QStringLiteral("It is no longer attached."));

    auto session = std::make_unique<QMediaCaptureSession>();
    auto camera = std::make_unique<QCamera>(device);
    auto sink = std::make_unique<QVideoSink>();
    session->setCamera(camera.get());
    session->setVideoSink(sink.get());
    // The flag is shared by the sink callback, each posted task and this object, so it outlives a
    // stop() that resets the member while a task is still queued.
    auto waiting = std::make_shared<std::atomic<bool>>(false);

    SampleQueue* q = &queue;
    // The sink may call from a media thread: only a reference to the frame crosses over.
    QObject::connect(
        sink.get(), &QVideoSink::videoFrameChanged, sink.get(),
        [q, waiting](const QVideoFrame& frame) {
            // exchange(true) tests and claims the slot in one step. If a frame is already waiting,
            // this one is dropped, and an invalid frame never claims the slot.
            if (!frame.isValid() || waiting->exchange(true))
                return;
            // The time is taken on arrival, so the delivered frame carries when it was seen rather
            // than when the queue got round to converting it.
            const qint64 at = monotonicMicroseconds();
            q->post([q, waiting, frame, at] {
                // The flag is cleared before the conversion, so the next frame can be queued while
                // this one is still being converted.
                waiting->store(false);
                QImage image = frame.toImage().convertToFormat(QImage::Format_RGB32);
                // A failed conversion drops only this frame; the flag is already clear, so later
                // frames still pass.
                if (image.isNull())
                    return;
                image.setColorSpace(QColorSpace::SRgb);
                q->deliver(VideoFrame{std::move(image), at});
            });
        },
        Qt::DirectConnection);
    QObject::connect(camera.get(), &QCamera::errorOccurred, camera.get(),
                     [q](QCamera::Error error, const QString& text) {
                         if (error != QCamera::NoError)
                             q->fail(text);
                     });
    camera->start();
    // An error that start() reports at once is thrown here, and the local session, camera and sink
    // are destroyed with the stack.
    if (camera->error() != QCamera::NoError)
        throw CaptureError(CaptureError::Kind::cameraUnavailable, camera->errorString());

    // The members are set only after a clean start, so a non-null camera_ is what marks a running
    // source for stop().
    session_ = std::move(session);
    camera_ = std::move(camera);
    sink_ = std::move(sink);
    waiting_ = std::move(waiting);
}

void CameraSource::stop()
{
    if (!camera_)
        return;
    // Disconnecting first keeps frames and errors from reaching the queue while the camera shuts
    // down.
    QObject::disconnect(sink_.get(), nullptr, nullptr, nullptr);
    QObject::disconnect(camera_.get(), nullptr, nullptr, nullptr);
    camera_->stop();
    // The session goes first, so it lets go of the camera and sink before they are destroyed.
    session_.reset();
    camera_.reset();
    sink_.reset();
    waiting_.reset();
}

}  // namespace zembra
