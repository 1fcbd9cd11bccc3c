#pragma once

#include "capture/device_info.h"

#include <QObject>
#include <QSet>
#include <QSettings>

#include <functional>
#include <optional>
#include <vector>

namespace zembra {

// The capture sources the user can choose from (cameras, then device windows) and which one is
// selected. The last camera the user picked is remembered under "preferredDeviceID". Main thread.
class DeviceManager : public QObject {
    Q_OBJECT
public:
    // Lists the cameras; runs on the main thread.
    using CameraLister = std::function<std::vector<DeviceInfo>()>;
    // Lists the device windows; runs on a worker thread.
    using WindowLister = std::function<std::vector<DeviceInfo>()>;

    static inline const QString kPreferredKey = QStringLiteral("preferredDeviceID");

    // Lists the cameras at once and the windows in the background (when included).
    explicit DeviceManager(QSettings& settings, CameraLister cameras = &listCameras, WindowLister windows = &listWindows,
                           QObject* parent = nullptr);

    // The system's cameras.
    static std::vector<DeviceInfo> listCameras();
    // The device windows of the X server.
    static std::vector<DeviceInfo> listWindows();

    // The selected id: a pick still listed; else the preferred camera when listed; else the
    // current id when listed; else the first device; else none.
    static std::optional<QString> resolveSelection(const std::vector<DeviceInfo>& devices,
                                                   const std::optional<QString>& current,
                                                   const std::optional<QString>& preferred, bool userPicked);

    const std::vector<DeviceInfo>& devices() const { return devices_; }
    std::optional<QString> selectedID() const { return selectedID_; }
    std::optional<QString> preferredID() const { return preferredID_; }
    // The selected device while it is listed; null also for one the list only keeps (held).
    const DeviceInfo* selectedDevice() const;
    // The selected camera's id while it is attached; absent for a window or nothing.
    std::optional<QString> selectedCameraID() const;
    // The selected window's X id; absent for a camera or nothing.
    std::optional<quint32> selectedWindowID() const;

    bool includeSimulator() const { return includeSimulator_; }
    // A change lists again; the same value does nothing.
    void setIncludeSimulator(bool include);
    // Lists the cameras at once and the windows in the background.
    void refresh();
    // Lists only the windows again, in the background.
    void refreshWindows();
    // While held (a capture session runs) the selection stays with its device: one that is no
    // longer listed stays selected and in the list, and a listing moves the selection only to
    // the same device window opened again under a new id. Released, the list is made anew.
    void holdSelection(bool hold);
    // The user's pick; a camera becomes the preferred one.
    void select(const QString& id);
    // Follows camera arrival and removal.
    void watchCameras();
    // Window listings started and not yet back.
    int windowListingsRunning() const { return listingsRunning_; }

Q_SIGNALS:
    void devicesChanged();
    // A listing came back, whether or not it changed anything.
    void listed();
    // The selected id, empty when nothing is selected.
    void selectedIDChanged(const QString& id);

private:
    void rebuild();
    // The selected window, closed since, opened again: a window of its WM_CLASS and title that
    // the previous listing did not have.
    const DeviceInfo* reopenedWindow() const;
    // Keeps the selected device's record while it is listed.
    void remember();

    QSettings& settings_;
    CameraLister cameraLister_;
    WindowLister windowLister_;
    std::vector<DeviceInfo> devices_;
    std::optional<QString> selectedID_;
    std::optional<QString> preferredID_;
    bool userPicked_ = false;
    bool includeSimulator_ = false;
    std::vector<DeviceInfo> cameraDevices_;
    std::vector<DeviceInfo> windowDevices_;
    int listingGeneration_ = 0;
    int listingsRunning_ = 0;
    bool held_ = false;
    std::optional<DeviceInfo> selectedRecord_;  // the selected device as last listed
    bool keptSelection_ = false;                 // the list holds it though no listing did
    QSet<QString> previousWindowIds_;
};

}  // namespace zembra
