#include "app/main_window.h"

#include "app/close_answers.h"
#include "app/root_view.h"
#include "shell/app_notifier.h"

#include "views/common/screen_fit.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMenuBar>
#include <QWindow>

namespace zembra {

MainWindow::MainWindow(AppSettings& settings, UpdaterController& updater, RootHooks hooks,
                       AppMenus::Actions menuActions, std::shared_ptr<RootDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    menuActions.canCategorize = static_cast<bool>(hooks.showCategorizeSheet);
    root_ = new RootView(settings, std::move(hooks), std::move(dialogs), this);
    setCentralWidget(root_);
    setWindowTitle(root_->title());
    connect(root_, &RootView::titleChanged, this, &QWidget::setWindowTitle);

    if (!menuActions.toggleSidebar) {
        menuActions.toggleSidebar = [this] { root_->setSidebarVisible(!root_->isSidebarVisible()); };
        menuActions.sidebarVisible = [this] { return root_->isSidebarVisible(); };
    }
    AppMenus::build(*this, updater, menuActions);
    fitMinimumToScreen();
    // A new window takes the commands until another one is activated.
    AppNotifier::shared().setTarget(root_);
}

void MainWindow::fitMinimumToScreen()
{
    const QSize room = contentRoom(*this) - QSize(0, menuBar()->sizeHint().height());
    root_->setMinimumSize(QSize(RootView::minimumWidth, RootView::minimumHeight).boundedTo(room));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    fitMinimumToScreen();  // the frame is known now
    if (!followsScreen_ && windowHandle()) {
        followsScreen_ = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &MainWindow::fitMinimumToScreen);
    }
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        AppNotifier::shared().setTarget(root_);
    return QMainWindow::event(event);
}

}  // namespace zembra

namespace zembra {

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing, or quitting, during an export, an import or a question waits for the command to
    // end (its progress dialog offers Cancel), then closes: the command's work and dialogs
    // never lose their window under them.
    if (root_->isBusy()) {
        root_->closeWhenIdle();
        event->ignore();
        return;
    }
    if (!settleBeforeClose([this] { close(); })) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool MainWindow::isBusy() const { return root_->isBusy(); }

bool MainWindow::askBeforeClose(CloseAnswers& answers)
{
    // An editor over the window asks about its unsaved work first, as its own close does.
    if (!answers.askEditorsOver(*this, root_->dialogs()))
        return false;
    // Closing, or quitting, with a capture session under way asks before throwing it away.
    std::optional<std::function<void()>> leave = root_->askToLeave();
    if (!leave)
        return false;
    answers.addLeave(std::move(*leave));
    return true;
}

bool MainWindow::settleBeforeClose(const std::function<void()>& again)
{
    // A save under way ends before anything is asked.
    if (waitForEditorSave(*this, again))
        return false;
    CloseAnswers answers;
    return askBeforeClose(answers) && answers.carryOut(*this, again);
}

}  // namespace zembra
