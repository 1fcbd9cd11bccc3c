#pragma once

#include "capture/capture_screen_services.h"
#include "support/future_wait.h"
#include "support/synthetic_frame_source.h"

#include <QSize>
#include <QStringList>

#include <functional>
#include <vector>

namespace zembra::test {

// Stands in for the devices, camera access, sounds and timers of the capture screen: one
// camera whose frames the test pushes, sounds recorded as "name@volume", and delayed work kept
// until the test runs it.
struct CaptureRig {
    std::vector<DeviceInfo> cameras{DeviceInfo{QStringLiteral("synthetic:0"), QStringLiteral("Test iPhone"), false, QString()}};
    std::vector<DeviceInfo> windows;
    CameraPermission permission = CameraPermission::authorized;
    // Answers of the camera-access probe after the first.
    std::optional<CameraPermission> permissionLater;
    bool refuseStart = false;
    QSize frameSize{390, 844};
    QStringList played;
    std::vector<std::function<void()>> scheduled;
    // Runs delayed work at once instead of keeping it.
    bool runScheduledAtOnce = false;
    int sourcesMade = 0;
    // Frames the test pushed stay live however slow the machine, unless a test says otherwise,
    // and every one reaches a clip: none is dropped for an encoder that is behind.
    CaptureService::Options captureOptions = [] {
        CaptureService::Options options;
        options.clipQueueDepth = 1 << 20;
        options.liveMilliseconds = waitCeilingMs;
        options.firstFrameMilliseconds = waitCeilingMs;
        return options;
    }();

    CaptureScreenServices services();
    // The source the capture service was last given (owned by it).
    SyntheticFrameSource* source() const { return source_; }
    // Pushes frames and waits until the service holds one.
    bool feed(const CaptureService& capture, int count = 1);

private:
    SyntheticFrameSource* source_ = nullptr;
    int probes_ = 0;
};

}  // namespace zembra::test
