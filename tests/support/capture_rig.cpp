/*
 * Builds the capture-screen services from the rig's fields. Each callback reads or records rig
 * state through `this`, so the rig must outlive them, and feed drives the synthetic camera and
 * waits for a new frame.
 */
#include "support/capture_rig.h"

#include "capture/capture_service.h"
#include "support/future_wait.h"

namespace zembra::test {

CaptureScreenServices CaptureRig::services()
{
    CaptureScreenServices s;
    s.cameras = [this] { return cameras; };
    s.windows = [this] { return windows; };
    s.permission = [this] {
        // probes_ counts the calls: the first answers `permission`, and later ones answer
        // permissionLater when it is set.
        const CameraPermission answer = probes_++ > 0 && permissionLater ? *permissionLater : permission;
        return answer;
    };
    s.makeSource = [this](const DeviceInfo&) {
        auto source = std::make_unique<SyntheticFrameSource>(frameSize, 30);
        if (refuseStart)
            source->refuseStart();
        // Kept as a plain pointer, because the returned unique_ptr hands ownership to the caller.
        source_ = source.get();
        ++sourcesMade;
        return source;
    };
    s.playSound = [this](const QString& name, double volume) {
        played << name + QLatin1Char('@') + QString::number(volume);
    };
    s.schedule = [this](int, std::function<void()> work) {
        if (runScheduledAtOnce)
            work();
        else
            scheduled.push_back(std::move(work));
    };
    s.watchCameras = false;
    s.capture = captureOptions;
    return s;
}

bool CaptureRig::feed(const CaptureService& capture, int count)
{
    if (!source_ || !source_->isStarted())
        return false;
    const QImage before = capture.latestFrame();
    source_->push(count);
    return waitUntil([&] {
        const QImage now = capture.latestFrame();
        // A newly pushed frame has a different cacheKey, so an unchanged latest frame means
        // nothing has arrived yet; the result is false on a waitUntil timeout.
        return !now.isNull() && now.cacheKey() != before.cacheKey();
    });
}

}  // namespace zembra::test
