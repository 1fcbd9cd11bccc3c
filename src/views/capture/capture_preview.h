#pragma once

#include "capture/camera_permission.h"
#include "capture/capture_wording.h"

#include <QWidget>

#include <optional>
#include <utility>

class QLabel;

namespace zembra {

class CaptureBadge;
class LivePreview;

// The large pane of the capture screen: the live picture, or a message saying why there is
// none (camera access refused, no device), with the Captured and REC badges over it.
class CapturePreview : public QWidget {
    Q_OBJECT
public:
    struct State {
        CameraPermission permission = CameraPermission::authorized;
        bool hasDevice = false;
        bool isRecording = false;
        bool isRecordingVideo = false;
        bool justCaptured = false;
        double aspect = 9.0 / 19.5;
        QString clock;  // the running clip's clock; empty when its start is unknown
        // Title and text shown instead of the picture when the source gives no live frames.
        std::optional<std::pair<QString, QString>> sourceStopped;
    };

    static inline const QString accessTitle = QStringLiteral("Camera access required");
    static inline const QString accessDetail =
        QStringLiteral("Zembra reads the phone’s screen through a camera or capture card, which needs camera access.");
    static inline const QString accessHint =
        QStringLiteral("Cameras open only for members of the “video” group: add your user to it "
                       "(sudo usermod -aG video $USER), then log out and in again.");
    // What is true here: sources are cameras (a phone through a capture card or a loopback
    // device) and device windows; cameras open for the "video" group only (the hint below).
    static inline const QString noDeviceTitle = QStringLiteral("No camera or device window found");
    static inline const QString noDeviceDetail =
        QStringLiteral("Connect a camera or capture card, or open a device window (emulator, scrcpy, uxplay) with “") +
        CaptureWording::includeDeviceWindows + QStringLiteral("” turned on in Settings › Capture, then refresh.");

    explicit CapturePreview(std::function<QImage()> latestFrame, QWidget* parent = nullptr);

    void setState(const State& state);
    LivePreview* live() const { return live_; }
    CaptureBadge* capturedBadge() const { return captured_; }
    CaptureBadge* recordingBadge() const { return recording_; }
    // The message's title while one shows instead of the picture; empty otherwise.
    QString messageTitle() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutOverlays();
    void applyColors();

    LivePreview* live_;
    QWidget* message_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* detail_;
    QLabel* hint_;
    CaptureBadge* captured_;
    CaptureBadge* recording_;
    State state_;
};

}  // namespace zembra
