#pragma once

#include <QKeySequence>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QMainWindow;
class QMenuBar;

namespace zembra {

class UpdaterController;

// The menu bar of a main window. Library commands go to the process-wide notifier, which the
// active window's root carries out; a few items act directly through the given actions.
struct AppMenus {
    // What the direct items do; a missing action hides its item.
    struct Actions {
        std::function<void()> toggleSidebar;
        std::function<bool()> sidebarVisible;
        std::function<void()> checkForUpdates;
        std::function<void()> downloadFigmaPlugin;
        std::function<void()> openSettings;
        std::function<void()> newWindow;
        std::function<void()> about;
        std::function<void()> quit;
        bool canCategorize = false;  // a categorise sheet is available
    };

    // Every item by object name: "newFlow", "exportApplication", "importApplication",
    // "categorizeFlow", "deleteApplication", "toggleSidebar", "showCapture", "showLibrary",
    // "checkForUpdates", "downloadFigmaPlugin", "settings", "newWindow", "about", "quit".
    static void build(QMainWindow& window, UpdaterController& updater, const Actions& actions);
    static QAction* find(const QMainWindow& window, const QString& name);
};

}  // namespace zembra
