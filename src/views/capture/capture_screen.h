#pragma once

#include "capture/capture_screen_services.h"
#include "design/color_scheme.h"
#include "models/date.h"
#include "session/capture_append_target.h"
#include "views/capture/finish_session_sheet.h"
#include "views/capture/leftover_resumer.h"
#include "views/common/leave_guard.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QAction;
class QLabel;
class QToolButton;

namespace zembra {

class AppSettings;
class CaptureControlBar;
class CaptureFilmstrip;
class ScreenEditorWindow;
class CapturePreview;
class CaptureScreenModel;
class DeviceSelector;
class GlobalShortcuts;

// A yes-or-no question of the capture screen.
struct CaptureConfirmation {
    QString title;
    QString accept;  // destructive
    QString reject;
};

// What the capture screen is given besides the preferences: where frames, sounds and devices
// come from, the global shortcuts, and how it asks and opens.
struct CaptureScreenOptions {
    CaptureScreenServices services;
    // Bound to the still and clip actions each time the screen is shown; none: no global keys.
    GlobalShortcuts* shortcuts = nullptr;
    // Asks; true for the destructive answer. A message box by default.
    std::function<bool(QWidget* parent, const CaptureConfirmation&)> confirm;
    // Opens staged files at a position; the screen editor by default.
    std::function<void(QWidget* parent, const QStringList& paths, int index)> openFiles;
};

// The capture screen: the device selector and sound toggle, the append banner, the live
// preview, the control bar, the strip of staged screens while a session runs and one line of
// error text. Keys act while its window is active; the global shortcuts also in the background.
class CaptureScreen : public QWidget, public LeaveGuard, public LeftoverResumer {
    Q_OBJECT
public:
    CaptureScreen(AppSettings& settings, const std::optional<CaptureAppendTarget>& appendTarget,
                  std::function<void(const QString& folderName)> onFlowSaved, CaptureScreenOptions options = {},
                  QWidget* parent = nullptr);
    ~CaptureScreen() override;

    CaptureScreenModel& model() const { return *model_; }
    DeviceSelector* deviceSelector() const { return selector_; }
    QToolButton* soundToggle() const { return sound_; }
    CapturePreview* preview() const { return preview_; }
    CaptureControlBar* controlBar() const { return bar_; }
    // Null while no session runs.
    CaptureFilmstrip* filmstrip() const { return strip_; }
    // The staged files open in the editor, while they are.
    ScreenEditorWindow* lightbox() const;
    FinishSessionSheet* finishSheet() const { return sheet_; }
    QLabel* errorLine() const { return error_; }
    QLabel* banner() const { return bannerText_; }
    QAction* stillAction() const { return stillAction_; }
    QAction* clipAction() const { return clipAction_; }

    // Leaving with staged screens asks first; yes throws the session away.
    std::optional<std::function<void()>> askToLeave() override;
    void resumeLeftover(const QString& sessionID, bool thenSave) override;

    static QString leaveTitle(qint64 screenCount, bool clip);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void applyColors();
    void bindShortcuts();
    void showFinishSheet();
    void askToCancel(qint64 screenCount, bool clip);
    bool confirm(const CaptureConfirmation& question);

    AppSettings& settings_;
    CaptureScreenOptions options_;
    CaptureScreenModel* model_;
    QWidget* bannerRow_ = nullptr;
    QLabel* bannerIcon_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QWidget* toolbar_;
    DeviceSelector* selector_;
    QToolButton* sound_;
    QList<QWidget*> separators_;
    CapturePreview* preview_;
    CaptureControlBar* bar_;
    QWidget* stripSeparator_;
    CaptureFilmstrip* strip_ = nullptr;
    QPointer<ScreenEditorWindow> lightbox_;
    QLabel* error_;
    QAction* stillAction_;
    QAction* clipAction_;
    QTimer clock_;
    QTimer clipClock_;
    std::optional<Date> clipClockStart_;
    QPointer<FinishSessionSheet> sheet_;
    std::optional<std::pair<bool, ColorScheme>> soundIconState_;
};

}  // namespace zembra
