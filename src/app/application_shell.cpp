#include "app/application_shell.h"

#include "app/close_answers.h"
#include "app/main_window.h"
#include "app/root_sheets.h"
#include "app/root_view.h"
#include "app/settings_window.h"
#include "app/update_prompt.h"
#include "platform/portal_color_scheme.h"
#include "settings/figma_settings_pane.h"
#include "storage/app_settings.h"
#include "platform/http_session.h"
#include "update/updater_controller.h"
#include "views/common/screen_fit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QScopedValueRollback>

namespace zembra {

ApplicationShell::ApplicationShell(AppSettings& settings, UpdaterController& updater, Options options, QObject* parent)
    : QObject(parent), settings_(settings), updater_(updater), options_(std::move(options))
{
    if (!options_.dialogs)
        options_.dialogs = std::make_shared<DesktopDialogs>();
    if (!options_.openUrl)
        options_.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!options_.hooks.openSettings)
        options_.hooks.openSettings = [this] { openSettings(); };
    if (!options_.hooks.showNewFlowSheet)
        options_.hooks.showNewFlowSheet = &showNewFlowSheet;
    if (!options_.hooks.showCategorizeSheet)
        options_.hooks.showCategorizeSheet = &showCategorizeSheet;

    if (!options_.figmaPlugin)
        options_.figmaPlugin =
            FigmaPluginPrompt{FigmaPluginDownload::buildLocation(), QApplication::applicationVersion(), {}};

    if (options_.captureSettings.soundOptions.isEmpty())
        options_.captureSettings.soundOptions = {{QStringLiteral("Shutter"), QStringLiteral("Camera shutter")}};

    theme_.setAppearance(settings_.appearance());
    theme_.setAccent(settings_.accent());
    if (options_.followDesktopScheme) {
        portal_ = new PortalColorScheme(this);
        theme_.setSystemScheme(portal_->scheme());
        connect(portal_, &PortalColorScheme::schemeChanged, &theme_, &Theme::setSystemScheme);
    }
    connect(&settings_, &AppSettings::appearanceChanged, &theme_, &Theme::setAppearance);
    connect(&settings_, &AppSettings::accentChanged, &theme_, &Theme::setAccent);
    connect(&theme_, &Theme::paletteChanged, this, &ApplicationShell::applyPalette);
    applyPalette();
}

ApplicationShell::~ApplicationShell()
{
    for (const QPointer<MainWindow>& window : windows_)
        delete window.data();
    delete settingsWindow_.data();
}

void ApplicationShell::quit()
{
    if (quitting_)
        return;  // asked again from within one of its questions
    // From the first question on, a launch waits for the program's end instead of opening a
    // window that the quit would close with the others.
    setQuitUnderWay(true);
    {
        const QScopedValueRollback<bool> asking(quitting_, true);
        const auto again = [this] { quit(); };
        const auto calledOff = [this] { setQuitUnderWay(false); };
        // A window whose command is under way asks once the command has ended, as its close
        // waits for it.
        QList<QPointer<MainWindow>> asked;
        for (const QPointer<MainWindow>& window : windows_) {
            if (window && !window->isBusy())
                asked.append(window);
        }
        // A save under way ends before anything is asked; the quit comes again then.
        for (const QPointer<MainWindow>& window : asked) {
            if (window && waitForEditorSave(*window, again))
                return;
        }
        // Every window's questions first: nothing is done before they are all answered, and a
        // Cancel at any of them leaves every editor and session as it was.
        CloseAnswers answers;
        setQuitAsking(true);
        for (const QPointer<MainWindow>& window : asked) {
            if (window && !window->askBeforeClose(answers)) {
                setQuitAsking(false);
                calledOff();
                return;
            }
        }
        setQuitAsking(false);
        // The saves asked for end before any window closes (the quit comes again then); one
        // that fails keeps them all open, and its editor says why.
        if (!answers.carryOut(*this, again, calledOff))
            return;
    }
    // One by one: a window that must finish first doesn't keep the others open.
    for (MainWindow* window : windows())
        window->close();
    if (settingsWindow_)
        settingsWindow_->close();
    // A window that finishes its command first keeps the program running meanwhile, and a
    // window a launch opens then stays: the quit is over.
    for (MainWindow* window : windows()) {
        if (window->isVisible())
            setQuitUnderWay(false);
    }
}

void ApplicationShell::setQuitUnderWay(bool underWay)
{
    if (quitUnderWay_ == underWay)
        return;
    quitUnderWay_ = underWay;
    Q_EMIT quitUnderWayChanged(underWay);
}

void ApplicationShell::setQuitAsking(bool asking)
{
    if (quitAsking_ == asking)
        return;
    quitAsking_ = asking;
    Q_EMIT quitAskingChanged(asking);
}

void ApplicationShell::applyPalette() { QApplication::setPalette(theme_.palette()); }

MainWindow* ApplicationShell::openMainWindow()
{
    AppMenus::Actions actions;
    actions.checkForUpdates = [this] { checkForUpdates(QApplication::activeWindow()); };
    actions.openSettings = [this] { openSettings(); };
    actions.downloadFigmaPlugin = [this] { downloadFigmaPlugin(QApplication::activeWindow()); };
    actions.newWindow = [this] { openMainWindow(); };
    actions.quit = [this] { quit(); };
    actions.about = [this] {
        QMessageBox::about(QApplication::activeWindow(), QStringLiteral("About Zembra"),
                           QStringLiteral("Zembra %1\nFlows of screens, collected.")
                               .arg(QApplication::applicationVersion()));
    };
    auto* window = new MainWindow(settings_, updater_, options_.hooks, actions, options_.dialogs);
    windows_.removeAll(nullptr);
    windows_.append(window);
    placeOnScreen(*window, MainWindow::idealSize);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QList<MainWindow*> ApplicationShell::windows() const
{
    QList<MainWindow*> out;
    for (const QPointer<MainWindow>& window : windows_) {
        if (window)
            out.append(window.data());
    }
    return out;
}

void ApplicationShell::openSettings()
{
    if (!settingsWindow_) {
        SettingsWindow::Environment environment;
        environment.figmaPane = [](QWidget* parent) { return new FigmaSettingsPane(parent); };
        environment.storage.chooseFolder = [dialogs = options_.dialogs](QWidget* parent, const QString& start) {
            return dialogs->chooseFolder(parent, start);
        };
        environment.storage.reveal = [dialogs = options_.dialogs](const QString& path) { dialogs->reveal(path); };
        environment.capture = options_.captureSettings;
        settingsWindow_ = new SettingsWindow(settings_, std::move(environment));
        settingsWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    settingsWindow_->present();
}

void ApplicationShell::checkForUpdates(QWidget* parent)
{
    auto* watcher = new QFutureWatcher<UpdateCheck>(this);
    QPointer<QWidget> anchor(parent);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, anchor] {
        watcher->deleteLater();
        presentUpdateCheck(watcher->result(), *options_.dialogs, anchor, options_.openUrl);
    });
    watcher->setFuture(updater_.checkForUpdates());
}

}  // namespace zembra

namespace zembra {

void ApplicationShell::downloadFigmaPlugin(QWidget* parent)
{
    options_.figmaPlugin->run(parent, options_.dialogs, HttpSession::shared());
}

}  // namespace zembra
