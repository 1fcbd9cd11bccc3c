#pragma once

#include "app/figma_plugin_prompt.h"
#include "app/root_dialogs.h"
#include "app/root_hooks.h"
#include "app/main_window.h"
#include "app/settings_window.h"
#include "design/theme.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

namespace zembra {

class AppSettings;
class PortalColorScheme;
class UpdaterController;

// What lives as long as the program: the main windows (each with its own library), the one
// Settings window, the appearance applied to every window, and the update check.
class ApplicationShell : public QObject {
    Q_OBJECT
public:
    struct Options {
        RootHooks hooks;
        std::shared_ptr<RootDialogs> dialogs;  // the desktop's when null
        bool followDesktopScheme = true;       // read the desktop portal's light or dark preference
        std::function<void(const QUrl&)> openUrl;  // the browser when null
        // Where "Download Figma Plugin…" fetches from; the build's location and version unless set.
        std::optional<FigmaPluginPrompt> figmaPlugin;
        // The sounds and global shortcuts the capture settings offer.
        CaptureSettingsPane::Services captureSettings;
    };

    ApplicationShell(AppSettings& settings, UpdaterController& updater, Options options, QObject* parent = nullptr);
    ~ApplicationShell() override;

    MainWindow* openMainWindow();
    QList<MainWindow*> windows() const;
    void openSettings();
    SettingsWindow* settingsWindow() const { return settingsWindow_; }
    void checkForUpdates(QWidget* parent);
    void downloadFigmaPlugin(QWidget* parent);
    // Closes every window once the questions of all of them are answered and the saves asked
    // for have ended (a Cancel at any question does nothing, a failed save closes nothing); a
    // window whose command is under way closes once it has ended, and the program ends with
    // the last window.
    void quit();
    // From a quit's first question until it is called off or the program ends.
    bool isQuitUnderWay() const { return quitUnderWay_; }
    // From a quit's first question until the last is answered: the program's end waits for it.
    bool isQuitAsking() const { return quitAsking_; }
    Theme& theme() { return theme_; }

Q_SIGNALS:
    void quitUnderWayChanged(bool underWay);
    void quitAskingChanged(bool asking);

private:
    void applyPalette();
    void setQuitUnderWay(bool underWay);
    void setQuitAsking(bool asking);

    AppSettings& settings_;
    UpdaterController& updater_;
    Options options_;
    Theme theme_;
    PortalColorScheme* portal_ = nullptr;
    QList<QPointer<MainWindow>> windows_;
    QPointer<SettingsWindow> settingsWindow_;
    bool quitting_ = false;
    bool quitUnderWay_ = false;
    bool quitAsking_ = false;
};

}  // namespace zembra
