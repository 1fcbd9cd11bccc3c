/*
 * Keeps the list of capture sources and the one selected among them. Cameras are listed on the
 * calling thread and device windows on a worker thread; rebuild merges both and picks the
 * selection, preferring a reopened window with the same key, then the remembered record while a
 * hold is on, then resolveSelection's order. Camera picks are stored in QSettings as the preferred
 * id. remember copies the selected record so that a vanished window can be recognised or kept
 * listed.
 */
#include "capture/device_manager.h"

#include "capture/device_windows.h"
#include "platform/camera_devices.h"
#include "platform/x11_windows.h"

#include <QFutureWatcher>
#include <QSet>
#include <QtConcurrent>

namespace zembra {
namespace {

// Each id once, the first record of it.
std::vector<DeviceInfo> uniqueIds(std::vector<DeviceInfo> devices)
{
    // Later duplicates are erased in place and first appearance order is kept: ids a, b, a give a,
    // b.
    QSet<QString> seen;
    std::erase_if(devices, [&](const DeviceInfo& d) {
        if (seen.contains(d.id))
            return true;
        seen.insert(d.id);
        return false;
    });
    return devices;
}

bool isListed(const std::vector<DeviceInfo>& devices, const std::optional<QString>& id)
{
    return id && std::any_of(devices.begin(), devices.end(), [&](const DeviceInfo& d) { return d.id == *id; });
}

}  // namespace

DeviceManager::DeviceManager(QSettings& settings, CameraLister cameras, WindowLister windows, QObject* parent)
    : QObject(parent), settings_(settings), cameraLister_(std::move(cameras)), windowLister_(std::move(windows))
{
    const QVariant stored = settings_.value(kPreferredKey);
    if (stored.isValid())
        preferredID_ = stored.toString();
    // The first rebuild sees cameras only; windows arrive when the worker's listing finishes.
    cameraDevices_ = uniqueIds(cameraLister_());
    rebuild();
    refreshWindows();
}

std::vector<DeviceInfo> DeviceManager::listCameras()
{
    std::vector<DeviceInfo> cameras;
    for (const CameraDeviceInfo& camera : CameraDevices::list())
        cameras.push_back(DeviceInfo{camera.id, camera.name, false, QString()});
    return cameras;
}

std::vector<DeviceInfo> DeviceManager::listWindows()
{
    return DeviceWindows::devicesFrom(X11Windows::list());
}

std::optional<QString> DeviceManager::resolveSelection(const std::vector<DeviceInfo>& devices,
                                                       const std::optional<QString>& current,
                                                       const std::optional<QString>& preferred, bool userPicked)
{
    // For devices [c1, c2], current c2, preferred c1: a user pick keeps c2, otherwise c1 wins;
    // with neither listed, the first device, else nothing.
    if (userPicked && isListed(devices, current))
        return current;
    if (isListed(devices, preferred))
        return preferred;
    if (isListed(devices, current))
        return current;
    if (!devices.empty())
        return devices.front().id;
    return std::nullopt;
}

const DeviceInfo* DeviceManager::selectedDevice() const
{
    if (keptSelection_)
        return nullptr;  // nothing to start until a listing has it again
    for (const DeviceInfo& device : devices_) {
        if (selectedID_ && device.id == *selectedID_)
            return &device;
    }
    return nullptr;
}

std::optional<QString> DeviceManager::selectedCameraID() const
{
    // Cameras are checked against a fresh listing on each call, so this runs the camera lister.
    if (!selectedID_ || DeviceWindows::windowId(*selectedID_))
        return std::nullopt;
    if (!isListed(cameraLister_(), selectedID_))
        return std::nullopt;  // unplugged since the last listing
    return selectedID_;
}

std::optional<quint32> DeviceManager::selectedWindowID() const
{
    return selectedID_ ? DeviceWindows::windowId(*selectedID_) : std::nullopt;
}

void DeviceManager::setIncludeSimulator(bool include)
{
    if (include == includeSimulator_)
        return;
    includeSimulator_ = include;
    // A listing asked for under the old setting no longer decides anything.
    ++listingGeneration_;
    refresh();
}

void DeviceManager::refresh()
{
    cameraDevices_ = uniqueIds(cameraLister_());
    rebuild();
    refreshWindows();
}

void DeviceManager::select(const QString& id)
{
    userPicked_ = true;
    // Window ids change when a window reopens, so only camera ids become the stored preference.
    if (!id.startsWith(DeviceWindows::kIdPrefix)) {
        preferredID_ = id;
        settings_.setValue(kPreferredKey, id);
    }
    if (selectedID_ != id) {
        selectedID_ = id;
        keptSelection_ = false;
        remember();
        Q_EMIT selectedIDChanged(id);
    }
}

void DeviceManager::holdSelection(bool hold)
{
    if (hold == held_)
        return;
    held_ = hold;
    // Only a vanished selection being kept needs a rebuild, so it can fall through to
    // resolveSelection.
    if (!held_ && keptSelection_)
        rebuild();
}

void DeviceManager::watchCameras()
{
    auto* cameras = new CameraDevices(this);
    connect(cameras, &CameraDevices::changed, this, &DeviceManager::refresh);
}

void DeviceManager::refreshWindows()
{
    if (!includeSimulator_) {
        windowDevices_.clear();
        rebuild();
        return;
    }
    // setIncludeSimulator bumps the generation, so a listing that finishes under an older one is
    // dropped; listingsRunning_ still counts it down.
    const int generation = listingGeneration_;
    ++listingsRunning_;
    auto* watcher = new QFutureWatcher<std::vector<DeviceInfo>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        --listingsRunning_;
        if (generation != listingGeneration_)
            return;
        windowDevices_ = watcher->result();
        rebuild();
    });
    watcher->setFuture(QtConcurrent::run(windowLister_));
}

const DeviceInfo* DeviceManager::reopenedWindow() const
{
    if (!selectedRecord_ || !selectedRecord_->isWindow || selectedRecord_->windowKey.isEmpty())
        return nullptr;
    for (const DeviceInfo& window : windowDevices_) {
        // Ids seen in the previous listing belong to windows that were already open, so only a new
        // id with the same key counts as the selected window reopened.
        if (window.windowKey == selectedRecord_->windowKey && !previousWindowIds_.contains(window.id))
            return &window;
    }
    return nullptr;
}

void DeviceManager::rebuild()
{
    std::vector<DeviceInfo> devices = cameraDevices_;
    devices.insert(devices.end(), windowDevices_.begin(), windowDevices_.end());
    std::optional<QString> selected;
    keptSelection_ = false;
    // A vanished selection follows its reopened window, or under a hold stays listed as the
    // remembered record, with selectedDevice returning null meanwhile.
    if (selectedID_ && !isListed(devices, selectedID_)) {
        if (const DeviceInfo* reopened = reopenedWindow()) {
            selected = reopened->id;
        } else if (held_ && selectedRecord_) {
            devices.push_back(*selectedRecord_);
            keptSelection_ = true;
            selected = selectedID_;
        }
    } else if (held_ && selectedID_) {
        selected = selectedID_;
    }
    if (!selected)
        selected = resolveSelection(devices, selectedID_, preferredID_, userPicked_);
    // Refreshed only after reopenedWindow has used the previous listing, so the next rebuild
    // compares against this one.
    previousWindowIds_.clear();
    for (const DeviceInfo& window : windowDevices_)
        previousWindowIds_.insert(window.id);

    if (devices != devices_) {
        devices_ = std::move(devices);
        Q_EMIT devicesChanged();
    }
    const bool moved = selected != selectedID_;
    selectedID_ = selected;
    remember();
    if (moved)
        Q_EMIT selectedIDChanged(selected.value_or(QString()));
    Q_EMIT listed();
}

void DeviceManager::remember()
{
    // While a vanished selection is kept, selectedDevice returns null, so the stored record is
    // left as it was rather than cleared.
    if (keptSelection_)
        return;
    const DeviceInfo* device = selectedDevice();
    selectedRecord_ = device ? std::optional<DeviceInfo>(*device) : std::nullopt;
}

}  // namespace zembra
