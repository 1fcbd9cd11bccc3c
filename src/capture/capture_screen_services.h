#pragma once

#include "capture/camera_permission.h"
#include "capture/capture_service.h"
#include "capture/device_manager.h"
#include "models/date.h"
#include "platform/frame_source.h"

#include <QString>
#include <functional>
#include <memory>

namespace zembra {

// What the capture screen reaches outside the program through; each has a default.
struct CaptureScreenServices {
    // The frames of a source; the camera or X window of the device by default.
    std::function<std::unique_ptr<FrameSource>(const DeviceInfo&)> makeSource;
    // Whether cameras may be used; the device nodes are tried by default.
    std::function<CameraPermission()> permission;
    DeviceManager::CameraLister cameras;
    DeviceManager::WindowLister windows;
    // Plays the capture sound by name and volume; the installed sounds by default.
    std::function<void(const QString& name, double volume)> playSound;
    std::function<Date()> now;
    // Runs `work` after `ms` milliseconds on the main thread; a timer by default.
    std::function<void(int ms, std::function<void()> work)> schedule;
    // Follow cameras being plugged in and out.
    bool watchCameras = true;
    // How often the windows are listed while a session's device window is gone.
    int relistMilliseconds = 1000;
    // How long frames stay live and the like.
    CaptureService::Options capture;
};

}  // namespace zembra
