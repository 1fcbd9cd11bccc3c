#pragma once

#include "app/app_menus.h"
#include "app/root_hooks.h"
#include "app/root_dialogs.h"

#include <QMainWindow>
#include <functional>
#include <memory>

namespace zembra {

class AppSettings;
class CloseAnswers;
class RootView;
class UpdaterController;

// One main window: the menu bar and a RootView with its own library. Made the target of the
// menu's commands whenever it becomes the active window.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppSettings& settings, UpdaterController& updater, RootHooks hooks, AppMenus::Actions menuActions,
               std::shared_ptr<RootDialogs> dialogs = nullptr, QWidget* parent = nullptr);

    // What the window asks for on a screen large enough for it.
    static constexpr QSize idealSize{1500, 940};

    RootView& root() const { return *root_; }
    // Keeps the root's minimum within the window's screen (a laptop screen, a large scale
    // factor), so the window and all its controls fit on it.
    void fitMinimumToScreen();
    QAction* action(const QString& name) const { return AppMenus::find(*this, name); }
    // Asks what the window's close would ask (its editors' unsaved work, a capture session under
    // way) and keeps the answers in `answers`, acting on none of them. False after a Cancel.
    bool askBeforeClose(CloseAnswers& answers);
    // Asks, then carries out the answers. True when nothing holds the window any more. False
    // when it stays: for good after a Cancel or a failed save, or until a save has ended, when
    // `again` runs.
    bool settleBeforeClose(const std::function<void()>& again);
    // Whether a command is under way, which the window's close waits for.
    bool isBusy() const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    RootView* root_;
    bool followsScreen_ = false;
};

}  // namespace zembra
