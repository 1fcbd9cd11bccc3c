#pragma once

#include "capture/camera_permission.h"
#include "capture/capture_screen_services.h"
#include "capture/capture_service.h"
#include "capture/device_manager.h"
#include "models/date.h"
#include "session/capture_append_target.h"
#include "session/session_controller.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace zembra {

class AppSettings;
struct LibraryChange;

// What the capture screen shows and does, apart from drawing: it owns the device list, the
// capture service and the session while the screen is shown, and turns keys, buttons and
// global shortcuts into calls on them. Main thread.
class CaptureScreenModel : public QObject {
    Q_OBJECT
public:
    // Where the live picture is, for the screen's four situations.
    enum class Situation { noSource, ready, session, clip };

    using Services = CaptureScreenServices;

    static inline const QString nothingToSave = QStringLiteral("No screens captured — nothing to save.");
    static inline const QString noScreensAdded = QStringLiteral("No screens added.");
    // How long the Captured badge stays after a capture.
    static constexpr int badgeMilliseconds = 1200;

    CaptureScreenModel(AppSettings& settings, std::optional<CaptureAppendTarget> appendTarget,
                       std::function<void(const QString& folderName)> onFlowSaved, Services services = {},
                       QObject* parent = nullptr);
    ~CaptureScreenModel() override;

    DeviceManager& devices() const { return *devices_; }
    CaptureService& capture() const { return *capture_; }
    SessionController& session() const { return *session_; }
    AppSettings& settings() const { return settings_; }
    const std::optional<CaptureAppendTarget>& appendTarget() const { return appendTarget_; }

    CameraPermission permission() const { return permission_; }
    // Windows need no camera access.
    CameraPermission effectivePermission() const;
    // Width ÷ height of the frames; a phone's 9 ÷ 19.5 before there are any.
    double aspect() const;
    // A source runs and its frames are live.
    bool connected() const;
    // Why the selected source gives no live picture: it stalled (a minimised window) or was
    // lost (a closed window, an unplugged camera); absent while frames come or nothing started.
    std::optional<QString> sourceStopped() const;
    static inline const QString sourceStoppedTitle = QStringLiteral("Source stopped");
    static inline const QString stalledDetail = QStringLiteral(
        "No new picture for over a second. Restore the device window or wake the device; capture resumes by itself.");
    bool hasDevice() const;
    std::optional<QString> deviceName() const;
    Situation situation() const;
    std::optional<QString> errorMessage() const { return errorMessage_; }
    bool justCaptured() const { return justCaptured_; }
    // When the running clip took its first frame; absent before it and between clips.
    std::optional<Date> videoStartedAt() const { return videoStartedAt_; }
    // "Adding screens to: " and the target's name, in append mode.
    std::optional<QString> bannerText() const;
    // A session whose screens, or clip under way, would be lost by leaving.
    bool hasWorkToLose() const;

    // Each time the screen is shown: follows the preferences and starts the selected source
    // when nothing runs.
    void appear();
    void startSelectedSource();

    // ---- commands ----
    void captureScreen();
    void startVideo();
    // Space: ends the running clip, else takes a still.
    void spaceKey();
    // The clip shortcut: ends the running clip, else starts one.
    void toggleVideo();
    void startSession();
    // Continues a session an earlier run left unfinished, as a new flow; `thenSave` goes on to
    // Stop at once (the finish sheet).
    void resumeLeftover(const QString& sessionID, bool thenSave);
    // New-flow mode asks for names (finishSheetRequested); append mode saves at once.
    void stop();
    // Ends a session with nothing to lose at once; otherwise asks (cancelConfirmationRequested).
    void cancelSession();
    // The confirmation's "Cancel session": ends the clip and throws the session away.
    void discardSession();
    // The finish sheet's Save.
    void finishSession(const std::optional<QString>& application, const QString& name,
                       const std::optional<QString>& categoryL1);
    void finishAppend();
    void toggleSound();

    // A flow folder's path relative to the library root of the preferences; the whole path when
    // outside it (the library was changed while the session ran).
    QString folderName(const QString& flowPath) const;
    // The library the session saves into: the one of the preferences when the screen was made.
    const QString& libraryRoot() const { return libraryRoot_; }

Q_SIGNALS:
    // Anything shown changed.
    void changed();
    void finishSheetRequested();
    // `clip`: a clip being recorded would be lost too.
    void cancelConfirmationRequested(qint64 screenCount, bool clip);

private:
    enum class Saving { none, newFlow, append };

    // Another window moved or changed the flow appended to: the target follows its folder and name.
    void followLibrary(const LibraryChange& change);
    void setError(const std::optional<QString>& message);
    // A still or clip the disk refused or cut short (`clipPath`: that clip's), or a refused
    // Stop; the line goes once a later capture is staged.
    void setCaptureError(const QString& message, const QString& clipPath);
    void captureSucceeded(const QString& clipPath);
    void flashCapturedBadge();
    void playShutter();
    void finishVideo(const QString& path);
    void stopClipIfRecording();
    void saveFinished(const QString& flowFolder);
    // Saved, with a step left for the library's next open.
    void saveWillFinish(const QString& flowFolder, const QString& message);
    void saveFailed(const QString& message);
    void sessionRunningChanged(bool running);
    // While the session's device window is gone the windows are listed again and again, so
    // that it is picked up when it comes back.
    void followLostWindow();

    AppSettings& settings_;
    const QString libraryRoot_;
    std::optional<CaptureAppendTarget> appendTarget_;
    std::function<void(const QString&)> onFlowSaved_;
    Services services_;
    std::unique_ptr<DeviceManager> devices_;
    std::unique_ptr<CaptureService> capture_;
    std::unique_ptr<SessionController> session_;
    CameraPermission permission_ = CameraPermission::notDetermined;
    std::optional<QString> errorMessage_;
    bool captureError_ = false;
    QString captureErrorClip_;
    bool justCaptured_ = false;
    std::optional<Date> videoStartedAt_;
    std::optional<QString> lostReason_;
    Saving saving_ = Saving::none;
    // The append just refused found its flow gone: the finish sheet follows the refusal.
    bool offerNewFlow_ = false;
    QTimer* relist_ = nullptr;
};

}  // namespace zembra
