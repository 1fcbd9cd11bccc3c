/*
 * Wraps QMediaDevices. The owned instance relays video-input changes as changed(), while the
 * static list() reads the current inputs directly.
 */
#include "platform/camera_devices.h"

#include <QCameraDevice>
#include <QMediaDevices>

namespace zembra {

CameraDevices::CameraDevices(QObject* parent) : QObject(parent), devices_(new QMediaDevices(this))
{
    connect(devices_, &QMediaDevices::videoInputsChanged, this, &CameraDevices::changed);
}

CameraDevices::~CameraDevices() = default;

std::vector<CameraDeviceInfo> CameraDevices::list()
{
    std::vector<CameraDeviceInfo> cameras;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        cameras.push_back(CameraDeviceInfo{QString::fromUtf8(device.id()), device.description()});
    return cameras;
}

}  // namespace zembra
