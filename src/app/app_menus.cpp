/*
 * Builds a main window's File, View and Help menus. The item helper makes one named action per
 * entry. Library commands post to the process-wide AppNotifier; other items call the functions in
 * Actions, and an empty function hides its item. find looks up an action by object name under the
 * menu bar.
 */
#include "app/app_menus.h"

#include "shell/app_notifier.h"
#include "update/updater_controller.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace zembra {
namespace {

QAction* item(QMenu* menu, const QString& name, const QString& title, const QKeySequence& key,
              std::function<void()> act)
{
    auto* action = menu->addAction(title);
    action->setObjectName(name);
    if (!key.isEmpty())
        action->setShortcut(key);
    // The action is still created and named when hidden, so find returns it either way.
    action->setVisible(static_cast<bool>(act));
    if (act)
        QObject::connect(action, &QAction::triggered, menu, [act = std::move(act)] { act(); });
    return action;
}

}  // namespace

void AppMenus::build(QMainWindow& window, UpdaterController& updater, const Actions& actions)
{
    // A reference to the shared notifier, captured by the lambdas below.
    AppNotifier& notifier = AppNotifier::shared();
    QMenuBar* bar = window.menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    // Ctrl+N and Ctrl+1 post the same "capture" section.
    item(file, QStringLiteral("newFlow"), QStringLiteral("New Flow"), QKeySequence(Qt::CTRL | Qt::Key_N),
         [&notifier] { notifier.postShowSection(QStringLiteral("capture")); });
    item(file, QStringLiteral("newWindow"), QStringLiteral("New Window"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N),
         actions.newWindow);
    file->addSeparator();
    item(file, QStringLiteral("exportApplication"), QStringLiteral("Export Application…"), {},
         [&notifier] { notifier.postExportApplication(); });
    item(file, QStringLiteral("importApplication"), QStringLiteral("Import Application…"), {},
         [&notifier] { notifier.postImportApplication(); });
    file->addSeparator();
    // Stays empty unless canCategorize is set, which hides the item.
    std::function<void()> categorize;
    if (actions.canCategorize)
        categorize = [&notifier] { notifier.postCategorizeFlow(); };
    item(file, QStringLiteral("categorizeFlow"), QStringLiteral("Categorize Flow…"), {}, categorize);
    file->addSeparator();
    item(file, QStringLiteral("deleteApplication"), QStringLiteral("Delete Application…"), {},
         [&notifier] { notifier.postDeleteApplication(); });
    file->addSeparator();
    item(file, QStringLiteral("settings"), QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
         actions.openSettings);
    // Its role lets it through to a window held by a dialog, and into the dialog.
    item(file, QStringLiteral("quit"), QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), actions.quit)
        ->setMenuRole(QAction::QuitRole);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    // F9, as file managers have it: desktops keep the Super (Meta) combinations for themselves.
    QAction* sidebar = item(view, QStringLiteral("toggleSidebar"), QStringLiteral("Show Sidebar"),
                            QKeySequence(Qt::Key_F9), actions.toggleSidebar);
    // Without sidebarVisible the title stays "Show Sidebar".
    if (actions.sidebarVisible) {
        // The title says what choosing it will do.
        QObject::connect(view, &QMenu::aboutToShow, sidebar, [sidebar, visible = actions.sidebarVisible] {
            sidebar->setText(visible() ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar"));
        });
        // Sets the title before the menu first opens.
        sidebar->setText(actions.sidebarVisible() ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar"));
    }
    view->addSeparator();
    item(view, QStringLiteral("showCapture"), QStringLiteral("Capture"), QKeySequence(Qt::CTRL | Qt::Key_1),
         [&notifier] { notifier.postShowSection(QStringLiteral("capture")); });
    item(view, QStringLiteral("showLibrary"), QStringLiteral("Flow Library"), QKeySequence(Qt::CTRL | Qt::Key_2),
         [&notifier] { notifier.postShowSection(QStringLiteral("flows")); });
    view->addSeparator();

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    QAction* updates = item(help, QStringLiteral("checkForUpdates"), QStringLiteral("Check for Updates…"), {},
                            actions.checkForUpdates);
    updates->setEnabled(updater.canCheckForUpdates());
    // The initial state comes from canCheckForUpdates; after that, the signal keeps it in step.
    QObject::connect(&updater, &UpdaterController::canCheckForUpdatesChanged, updates, &QAction::setEnabled);
    // Always enabled: without a download location in the build it says so.
    item(help, QStringLiteral("downloadFigmaPlugin"), QStringLiteral("Download Figma Plugin…"), {},
         actions.downloadFigmaPlugin);
    help->addSeparator();
    item(help, QStringLiteral("about"), QStringLiteral("About Zembra"), {}, actions.about);
}

// findChild searches recursively: each menu is a child of the bar and each action a child of its
// menu. It returns nullptr for an unknown name.
QAction* AppMenus::find(const QMainWindow& window, const QString& name)
{
    return window.menuBar()->findChild<QAction*>(name);
}

}  // namespace zembra
