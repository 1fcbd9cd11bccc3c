/*
 * Drives the capture screen. It owns a device manager, a capture service fed by a frame source,
 * and a session controller that stages stills and clips into a flow store, and it folds their
 * signals into the one changed() signal for the view. Selecting a device starts a source; while a
 * session runs, a lost window source is relisted on a timer. Stills and clips confirm with a sound
 * and a short badge, and stopping goes through the session's stop request, whose outcome resets
 * the saving state and may set the error line. Services left empty at construction fall back to
 * the real camera, window, sound and timer implementations.
 */
#include "capture/capture_screen_model.h"

#include "audio/shutter_sound.h"
#include "capture/device_selector_rules.h"
#include "capture/device_windows.h"
#include "library/library_feed.h"
#include "models/app_error.h"
#include "platform/camera_access.h"
#include "platform/camera_source.h"
#include "platform/x11_window_source.h"
#include "storage/app_settings.h"
#include "storage/flow_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <utility>

namespace zembra {
namespace {

// An AppError gives its own text; any other exception shows what(), read as UTF-8.
QString errorText(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->text();
    return QString::fromUtf8(e.what());
}

// A window id is the DeviceWindows prefix followed by the window number: the prefix is cut off and
// the rest parsed as unsigned (QString::toUInt gives 0 when it does not parse). Any other device
// is opened as a camera by its id.
std::unique_ptr<FrameSource> defaultSource(const DeviceInfo& device)
{
    if (device.isWindow)
        return std::make_unique<X11WindowSource>(device.id.mid(DeviceWindows::kIdPrefix.size()).toUInt());
    return std::make_unique<CameraSource>(device.id);
}

}  // namespace

CaptureScreenModel::CaptureScreenModel(AppSettings& settings, std::optional<CaptureAppendTarget> appendTarget,
                                       std::function<void(const QString&)> onFlowSaved, Services services,
                                       QObject* parent)
    : QObject(parent),
      settings_(settings),
      libraryRoot_(settings.rootFolderPath()),
      appendTarget_(std::move(appendTarget)),
      onFlowSaved_(std::move(onFlowSaved)),
      services_(std::move(services))
{
    // Each missing service is filled in here, so the rest of the class calls them without
    // checking.
    if (!services_.makeSource)
        services_.makeSource = &defaultSource;
    if (!services_.permission)
        services_.permission = [] { return CameraAccess::probe(); };
    if (!services_.cameras)
        services_.cameras = &DeviceManager::listCameras;
    if (!services_.windows)
        services_.windows = &DeviceManager::listWindows;
    if (!services_.playSound)
        services_.playSound = [](const QString& name, double volume) { ShutterSound::shared().play(name, volume); };
    if (!services_.now)
        services_.now = &Date::now;
    // The timer's context is this object, so scheduled work does not run once the model is
    // destroyed.
    if (!services_.schedule)
        services_.schedule = [this](int ms, std::function<void()> work) { QTimer::singleShot(ms, this, std::move(work)); };

    // Permission is probed once here, and again only when a camera fails to start.
    permission_ = services_.permission();
    devices_ = std::make_unique<DeviceManager>(settings_.store(), services_.cameras, services_.windows);
    capture_ = std::make_unique<CaptureService>(services_.capture);
    // The frame callback goes through a QPointer and returns an empty image once the service is
    // gone.
    const QPointer<CaptureService> capture(capture_.get());
    // Only a live frame is staged: a stalled source's last picture is not what the device shows.
    session_ = std::make_unique<SessionController>(
        FlowStore(libraryRoot_), [capture] { return capture ? capture->liveFrame() : QImage(); },
        services_.now);
    // The session ends a clip through the model, which knows whether the service is still
    // recording it.
    session_->setClipStopper([this] { stopClipIfRecording(); });
    if (services_.watchCameras)
        devices_->watchCameras();

    // Most signals from the sub-objects are forwarded as the one changed() the view listens to.
    const auto changedNow = [this] { Q_EMIT changed(); };
    connect(devices_.get(), &DeviceManager::devicesChanged, this, changedNow);
    connect(devices_.get(), &DeviceManager::selectedIDChanged, this, changedNow);
    connect(capture_.get(), &CaptureService::isRunningChanged, this, changedNow);
    connect(capture_.get(), &CaptureService::resolutionChanged, this, changedNow);
    connect(capture_.get(), &CaptureService::isRecordingVideoChanged, this, changedNow);
    connect(capture_.get(), &CaptureService::isStalledChanged, this, changedNow);
    // A failed source records its reason, which sourceStopped() reports while nothing runs, and
    // may start relisting the lost window.
    connect(capture_.get(), &CaptureService::sourceFailed, this, [this](const QString& reason) {
        lostReason_ = reason;
        followLostWindow();
        Q_EMIT changed();
    });
    connect(capture_.get(), &CaptureService::recordingStarted, this, [this] {
        // Ignored unless the session still waits for a clip.
        if (!session_->isRecordingVideo())
            return;
        videoStartedAt_ = services_.now();
        Q_EMIT changed();
    });
    connect(session_.get(), &SessionController::isRecordingChanged, this, &CaptureScreenModel::sessionRunningChanged);
    connect(session_.get(), &SessionController::isRecordingVideoChanged, this, changedNow);
    connect(session_.get(), &SessionController::screenCountChanged, this, changedNow);
    connect(session_.get(), &SessionController::startedAtChanged, this, changedNow);
    connect(session_.get(), &SessionController::stagedThumbnailsChanged, this, changedNow);
    connect(&settings_, &AppSettings::shutterSoundEnabledChanged, this, changedNow);

    // Reactions to the sources.
    connect(&settings_, &AppSettings::includeSimulatorChanged, this,
            [this](bool include) { devices_->setIncludeSimulator(include); });
    connect(devices_.get(), &DeviceManager::selectedIDChanged, this, [this] { startSelectedSource(); });
    // Shared counter: only a change in the number of devices restarts a stopped source, not a
    // reorder or a rename. E.g. with 2 cameras, unplugging one gives 1 ≠ 2, the count becomes 1,
    // and a source that is not running is started again.
    auto deviceCount = std::make_shared<size_t>(devices_->devices().size());
    connect(devices_.get(), &DeviceManager::devicesChanged, this, [this, deviceCount] {
        if (devices_->devices().size() == *deviceCount)
            return;
        *deviceCount = devices_->devices().size();
        if (!capture_->isRunning())
            startSelectedSource();
    });
    // A lost source is tried again at every listing (Refresh), also one that changed nothing.
    connect(devices_.get(), &DeviceManager::listed, this, [this] {
        if (lostReason_ && !capture_->isRunning())
            startSelectedSource();
    });
    relist_ = new QTimer(this);
    // An interval under 1 ms is raised to 1.
    relist_->setInterval(std::max(1, services_.relistMilliseconds));
    connect(relist_, &QTimer::timeout, this, [this] {
        // A new window listing is asked for only when none is running, so slow listings do not
        // pile up.
        if (devices_->windowListingsRunning() == 0)
            devices_->refreshWindows();
    });
    // Each start or stop of the service re-evaluates whether the relist timer should run.
    connect(capture_.get(), &CaptureService::isRunningChanged, this, &CaptureScreenModel::followLostWindow);

    // A still is confirmed once it is written; a refused one makes no sound, and one that the
    // disk refused says so.
    connect(session_.get(), &SessionController::stillStaged, this, [this] {
        // Passing no clip path clears a capture error line, if one is shown.
        captureSucceeded(QString());
        playShutter();
        flashCapturedBadge();
    });
    connect(session_.get(), &SessionController::stillFailed, this, [this](const QString&, const QString& message) {
        if (!message.isEmpty())
            setCaptureError(message, QString());
    });
    // What a clip cut short by a failed write kept; the clip itself ends as any other.
    connect(capture_.get(), &CaptureService::recordingCutShort, this, [this](const QString& path, const QString& message) {
        // Only the clip this session still waits for reports the error. Its path is kept so that
        // committing that clip does not clear the line.
        if (session_->pendingVideoPath() == path)
            setCaptureError(message, path);
    });
    connect(capture_.get(), &CaptureService::recordingFinished, this,
            [this](const QString& path) { finishVideo(path); });
    connect(session_.get(), &SessionController::stopFinished, this, &CaptureScreenModel::saveFinished);
    connect(session_.get(), &SessionController::stopWillFinish, this, &CaptureScreenModel::saveWillFinish);
    connect(session_.get(), &SessionController::stopFailed, this, &CaptureScreenModel::saveFailed);
    // The flow appended to went away under the session: the banner goes, and Stop names a new flow.
    connect(session_.get(), &SessionController::appendTargetGone, this, [this] {
        appendTarget_.reset();
        offerNewFlow_ = true;
        Q_EMIT changed();
    });
    // Library changes published for this root let an appended flow follow renames and moves made
    // elsewhere.
    connect(&LibraryFeed::of(libraryRoot_), &LibraryFeed::changed, this, &CaptureScreenModel::followLibrary);
}

CaptureScreenModel::~CaptureScreenModel()
{
    // The session waits for its stills; the service then stops its source and joins its thread.
    session_.reset();
    capture_.reset();
}

// A window source needs no camera permission, so a selected window always counts as authorised.
CameraPermission CaptureScreenModel::effectivePermission() const
{
    const std::optional<QString> id = devices_->selectedID();
    if (id && id->startsWith(DeviceWindows::kIdPrefix))
        return CameraPermission::authorized;
    return permission_;
}

// Until the source reports a size with both sides positive, 9 / 19.5 ≈ 0.46 is used, a tall
// portrait frame.
double CaptureScreenModel::aspect() const
{
    const QSize size = capture_->resolution();
    if (size.width() > 0 && size.height() > 0)
        return double(size.width()) / double(size.height());
    return 9.0 / 19.5;
}

bool CaptureScreenModel::connected() const
{
    // Connected means frames flow: the source is running, not stalled, and at least one device is
    // listed.
    return capture_->isRunning() && !capture_->isStalled() && !devices_->devices().empty();
}

std::optional<QString> CaptureScreenModel::sourceStopped() const
{
    // A running but stalled source reports stalledDetail. A stopped one reports the reason it was
    // lost, or none if it never failed or has started again since.
    if (capture_->isRunning())
        return capture_->isStalled() ? std::optional<QString>(stalledDetail) : std::nullopt;
    return lostReason_;
}

bool CaptureScreenModel::hasDevice() const { return !devices_->devices().empty(); }

std::optional<QString> CaptureScreenModel::deviceName() const
{
    return DeviceSelectorRules::selectedName(devices_->devices(), devices_->selectedID());
}

CaptureScreenModel::Situation CaptureScreenModel::situation() const
{
    // Session state comes before the source: a session whose source is not running still counts as
    // a session.
    if (session_->isRecording())
        return session_->isRecordingVideo() ? Situation::clip : Situation::session;
    return capture_->isRunning() ? Situation::ready : Situation::noSource;
}

std::optional<QString> CaptureScreenModel::bannerText() const
{
    if (!appendTarget_)
        return std::nullopt;
    return QStringLiteral("Adding screens to: ") + appendTarget_->name;
}

void CaptureScreenModel::sessionRunningChanged(bool running)
{
    // The session keeps its device; the next one starts afresh, as a new flow unless the user
    // chooses to add screens to one again.
    devices_->holdSelection(running);
    // Once the session ends, the append target is dropped here.
    if (!running)
        appendTarget_.reset();
    followLostWindow();
    Q_EMIT changed();
}

void CaptureScreenModel::followLostWindow()
{
    // The relist timer runs only while a session is recording, its source was lost and is not
    // running, and a window is selected. Any other state stops it. The isActive check keeps a
    // running timer from having its interval restarted.
    const bool follow =
        session_->isRecording() && lostReason_ && !capture_->isRunning() && devices_->selectedWindowID();
    if (!follow)
        relist_->stop();
    else if (!relist_->isActive())
        relist_->start();
}

bool CaptureScreenModel::hasWorkToLose() const
{
    // An empty session can be discarded without asking.
    return session_->isRecording() && (session_->screenCount() > 0 || session_->isRecordingVideo());
}

void CaptureScreenModel::appear()
{
    // Called when the screen is shown: syncs the simulator setting, then starts the selected
    // source unless one already runs.
    devices_->setIncludeSimulator(settings_.includeSimulator());
    if (!capture_->isRunning())
        startSelectedSource();
}

void CaptureScreenModel::startSelectedSource()
{
    // Windows and cameras start alike, but only cameras need permission, and only a failing camera
    // is probed again.
    const std::optional<QString> id = devices_->selectedID();
    if (!id)
        return;
    const DeviceInfo* device = devices_->selectedDevice();
    if (id->startsWith(DeviceWindows::kIdPrefix)) {
        // A window id with no listed device starts nothing for now.
        if (!device)
            return;
        try {
            capture_->start(services_.makeSource(*device));
            // A successful start clears the lost reason, so sourceStopped() no longer reports it.
            lostReason_.reset();
        } catch (const std::exception& e) {
            setError(QStringLiteral("Couldn't start capturing the window: ") + errorText(e));
        }
        return;
    }
    // Without camera permission or a listed device, nothing starts and no error is set.
    if (permission_ != CameraPermission::authorized || !device)
        return;
    try {
        capture_->start(services_.makeSource(*device));
        lostReason_.reset();
    } catch (const std::exception& e) {
        // A camera that refuses for want of permission shows the access placeholder instead.
        if (services_.permission() == CameraPermission::denied) {
            permission_ = CameraPermission::denied;
            Q_EMIT changed();
            return;
        }
        setError(QStringLiteral("Couldn't switch device: ") + errorText(e));
    }
}

// The session stages the still and answers with stillStaged or stillFailed.
void CaptureScreenModel::captureScreen() { session_->addCapture(CaptureSource::manual); }

void CaptureScreenModel::startVideo()
{
    if (!session_->isRecording() || session_->isRecordingVideo())
        return;
    const QSize size = capture_->resolution();
    // The clip is sized from the current resolution, with a negative side passed as 0.
    const std::optional<QString> path = session_->beginVideo(std::max(0, size.width()), std::max(0, size.height()));
    // Without a path from the session, no clip begins and nothing records.
    if (!path)
        return;
    // The clock starts with the clip's first frame (recordingStarted).
    videoStartedAt_.reset();
    capture_->startRecording(*path);
    Q_EMIT changed();
}

void CaptureScreenModel::spaceKey()
{
    // Space does nothing outside a session; during a clip it ends the clip, otherwise it takes a
    // still.
    if (!session_->isRecording())
        return;
    if (session_->isRecordingVideo())
        stopClipIfRecording();
    else
        captureScreen();
}

void CaptureScreenModel::toggleVideo()
{
    if (session_->isRecordingVideo())
        stopClipIfRecording();
    else
        startVideo();
}

void CaptureScreenModel::finishVideo(const QString& path)
{
    // The report of a clip this session no longer waits for (ended already) changes nothing.
    if (session_->pendingVideoPath() != path)
        return;
    videoStartedAt_.reset();
    // Only a committed clip confirms with sound and badge. changed() is emitted either way, so the
    // view drops the clip state.
    if (session_->commitVideo()) {
        captureSucceeded(path);
        playShutter();
        flashCapturedBadge();
    }
    Q_EMIT changed();
}

void CaptureScreenModel::startSession()
{
    // A new session starts with no error line.
    setError(std::nullopt);
    try {
        session_->start(appendTarget_ ? std::optional<QString>(appendTarget_->folderName) : std::nullopt,
                        appendTarget_ ? appendTarget_->flowId : QString());
    } catch (const std::exception& e) {
        setError(QStringLiteral("Couldn't start session: ") + errorText(e));
        return;
    }
    // A clip may follow at any moment: its encoder starts up before it.
    capture_->prepareRecording();
}

void CaptureScreenModel::resumeLeftover(const QString& sessionID, bool thenSave)
{
    setError(std::nullopt);
    try {
        session_->resume(sessionID, appendTarget_ ? std::optional<QString>(appendTarget_->folderName) : std::nullopt,
                         appendTarget_ ? appendTarget_->flowId : QString());
    } catch (const std::exception& e) {
        setError(QStringLiteral("Couldn't resume session: ") + errorText(e));
        return;
    }
    capture_->prepareRecording();
    // With thenSave, the resumed session goes straight to Stop.
    if (thenSave)
        stop();
}

void CaptureScreenModel::stopClipIfRecording()
{
    const std::optional<QString> clip = session_->pendingVideoPath();
    if (!clip)
        return;
    if (capture_->isRecordingVideo())
        capture_->stopRecording();  // recordingFinished follows
    else
        finishVideo(*clip);  // nothing records it: it ends now, without a file
}

void CaptureScreenModel::stop()
{
    // Ignored while a save is under way, so a second Stop cannot issue a second stop request. An
    // append target saves at once; a new flow first asks for its details through the finish sheet.
    if (!session_->isRecording() || saving_ != Saving::none)
        return;
    stopClipIfRecording();
    if (appendTarget_)
        finishAppend();
    else
        Q_EMIT finishSheetRequested();
}

void CaptureScreenModel::cancelSession()
{
    if (!session_->isRecording())
        return;
    if (!hasWorkToLose()) {
        discardSession();
        return;
    }
    // The counts let the confirmation say what would be lost.
    Q_EMIT cancelConfirmationRequested(session_->screenCount(), session_->isRecordingVideo());
}

void CaptureScreenModel::discardSession()
{
    // Any clip is ended before cancelling, and saving_ goes back to none so that Stop works again.
    stopClipIfRecording();
    session_->cancel();
    videoStartedAt_.reset();
    saving_ = Saving::none;
    Q_EMIT changed();
}

void CaptureScreenModel::finishSession(const std::optional<QString>& application, const QString& name,
                                       const std::optional<QString>& categoryL1)
{
    if (!session_->isRecording() || saving_ != Saving::none)
        return;
    // The chosen application and category are stored in the settings, as empty strings when
    // absent.
    settings_.setLastApplication(application.value_or(QString()));
    settings_.setLastCategory(categoryL1.value_or(QString()));
    // Set before the request, so stop() and this method refuse a second request until an outcome
    // resets it.
    saving_ = Saving::newFlow;
    // Waits for a clip under way and the stills being written, then saves.
    session_->requestStop(SessionController::StopRequest{application, name, categoryL1, deviceName()});
}

void CaptureScreenModel::finishAppend()
{
    if (!session_->isRecording() || saving_ != Saving::none)
        return;
    saving_ = Saving::append;
    session_->requestStop(SessionController::StopRequest{std::nullopt, QString(), std::nullopt, deviceName()});
}

void CaptureScreenModel::saveFinished(const QString& flowFolder)
{
    // The mode is read before it is reset: it picks the error text when nothing was saved.
    const Saving mode = saving_;
    saving_ = Saving::none;
    Q_EMIT changed();
    // An empty folder means nothing was saved; the message depends on whether this was an append
    // or a new flow.
    if (flowFolder.isEmpty()) {
        setError(mode == Saving::append ? noScreensAdded : nothingToSave);
        return;
    }
    // Relative to the library of the preferences: whole when that changed. An appended flow is
    // wherever the session found it.
    const QString folder = folderName(flowFolder);
    LibraryFeed::of(libraryRoot_)
        .publish(LibraryChange{.flows = {QDir(libraryRoot_).relativeFilePath(flowFolder)}, .origin = this});
    // The host takes this screen down when it shows the flow: not from inside our own call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard = QPointer<CaptureScreenModel>(this), folder] {
            if (guard && guard->onFlowSaved_)
                guard->onFlowSaved_(folder);
        },
        Qt::QueuedConnection);
}

void CaptureScreenModel::saveWillFinish(const QString& flowFolder, const QString& message)
{
    // Unlike saveFinished, no flow is opened: the message is shown and the screen stays.
    saving_ = Saving::none;
    LibraryFeed::of(libraryRoot_)
        .publish(LibraryChange{.flows = {QDir(libraryRoot_).relativeFilePath(flowFolder)}, .origin = this});
    // The screens are saved, and the session is over: the screen stays to say what is left.
    setError(message);
    Q_EMIT changed();
}

void CaptureScreenModel::followLibrary(const LibraryChange& change)
{
    // Changes this model published are ignored, and so is any change when no flow is being
    // appended to.
    if (change.origin == this || !appendTarget_)
        return;
    // Moves are applied first, so the touch check below uses the folder's new name. E.g. a move
    // from "A" to "B" makes the target "B", and the session follows its files there.
    for (const auto& [from, to] : change.folderMoves) {
        session_->followFolder(from, to);
        if (appendTarget_->folderName == from)
            appendTarget_->folderName = to;
    }
    if (!change.touches(appendTarget_->folderName))
        return;
    // A record is a small file; its name is what the banner shows.
    std::optional<FlowMeta> meta;
    // An unreadable record leaves the banner as it was.
    try {
        meta = FlowStore(libraryRoot_).readMetaIfReadable(appendTarget_->folderName);
    } catch (const std::exception&) {
    }
    // The id check means the banner changes only when the same flow got a new name, not when
    // another flow sits at that folder.
    if (meta && meta->id == appendTarget_->flowId && meta->name != appendTarget_->name) {
        appendTarget_->name = meta->name;
        Q_EMIT changed();
    }
}

void CaptureScreenModel::saveFailed(const QString& message)
{
    const Saving mode = saving_;
    saving_ = Saving::none;
    // The session goes on, and as with a refused capture the line goes once a later capture
    // is staged: the disk takes writes again.
    setCaptureError((mode == Saving::append ? QStringLiteral("Couldn't add screens: ") : QStringLiteral("Couldn't save: ")) +
                        message,
                    QString());
    // Refused because the flow is gone or another: the screens are offered a new flow of their own.
    if (std::exchange(offerNewFlow_, false) && session_->isRecording())
        Q_EMIT finishSheetRequested();
}

void CaptureScreenModel::toggleSound() { settings_.setShutterSoundEnabled(!settings_.shutterSoundEnabled()); }

QString CaptureScreenModel::folderName(const QString& flowPath) const
{
    // E.g. root "/home/u/Lib" and flow "/home/u/Lib/Shop/Checkout" give "Shop/Checkout"; a flow
    // outside the root stays whole. The added slash keeps "/home/u/Library" from matching
    // "/home/u/Lib".
    const QString root = QDir::cleanPath(QDir(settings_.rootFolderPath()).absolutePath());
    const QString flow = QDir::cleanPath(flowPath);
    if (flow.startsWith(root + QLatin1Char('/')))
        return flow.mid(root.size() + 1);
    return flow;
}

void CaptureScreenModel::setCaptureError(const QString& message, const QString& clipPath)
{
    // setError clears the capture flags, so they are set after it to mark this line as a capture
    // error.
    setError(message);
    captureErrorClip_ = clipPath;
    captureError_ = true;
}

void CaptureScreenModel::captureSucceeded(const QString& clipPath)
{
    // The clip that was cut short is committed with what it kept: its own line stays.
    if (!captureError_ || (!clipPath.isEmpty() && clipPath == captureErrorClip_))
        return;
    setError(std::nullopt);
}

void CaptureScreenModel::setError(const std::optional<QString>& message)
{
    // Every call resets the capture flags, even with an unchanged message; changed() fires only on
    // a real change.
    captureError_ = false;
    captureErrorClip_.clear();
    if (errorMessage_ == message)
        return;
    errorMessage_ = message;
    Q_EMIT changed();
}

void CaptureScreenModel::playShutter()
{
    // Name and volume are read at each capture, so a settings change applies to the next sound.
    if (settings_.shutterSoundEnabled())
        services_.playSound(settings_.shutterSoundName(), settings_.shutterVolume());
}

void CaptureScreenModel::flashCapturedBadge()
{
    justCaptured_ = true;
    Q_EMIT changed();
    // Each flash ends on its own time: flashes are neither merged nor cancelled.
    services_.schedule(badgeMilliseconds, [guard = QPointer<CaptureScreenModel>(this)] {
        // A timer that outlives the model finds the guard empty and does nothing.
        if (!guard)
            return;
        guard->justCaptured_ = false;
        Q_EMIT guard->changed();
    });
}

}  // namespace zembra
