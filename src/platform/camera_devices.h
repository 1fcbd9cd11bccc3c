#pragma once

#include "platform/camera_device_info.h"

#include <QObject>
#include <memory>
#include <vector>

class QMediaDevices;

namespace zembra {

// The system's cameras through Qt Multimedia, and their arrival and removal. Main thread.
class CameraDevices : public QObject {
    Q_OBJECT
public:
    explicit CameraDevices(QObject* parent = nullptr);
    ~CameraDevices() override;

    // Every video input, in the system's order.
    static std::vector<CameraDeviceInfo> list();

Q_SIGNALS:
    void changed();

private:
    QMediaDevices* devices_;
};

}  // namespace zembra
