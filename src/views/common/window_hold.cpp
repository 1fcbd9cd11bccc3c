/*
 * Blocks input to a dialog's parent window while the dialog is shown, through an application-wide
 * event filter. The dialog's own Show and Hide events turn the hold on and off. While it is on, a
 * press in the window raises and activates the dialog instead, and other input aimed at the window
 * is swallowed. The window's Quit-role actions are added to the dialog while held, so Quit still
 * reaches them, and they are removed again on hide.
 */
#include "views/common/window_hold.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QShortcut>
#include <QWidget>

namespace zembra {

// The hold is parented to the dialog and is deleted with it; the returned pointer is not kept
// anywhere.
void WindowHold::install(QWidget& dialog) { new WindowHold(dialog); }

WindowHold::WindowHold(QWidget& dialog) : QObject(&dialog), dialog_(dialog)
{
    dialog_.installEventFilter(this);
    // A dialog that is already visible at install gets no Show event, so the hold starts here.
    if (dialog_.isVisible())
        hold(true);
}

void WindowHold::hold(bool on)
{
    // Repeated Show or Hide events return here, so the filter is installed and actions are carried
    // only once per showing.
    if (on == holding_)
        return;
    holding_ = on;
    if (on) {
        window_ = dialog_.parentWidget() ? dialog_.parentWidget()->window() : nullptr;
        // A dialog without a parent holds nothing, though holding_ stays true until the dialog
        // hides.
        if (!window_)
            return;
        qApp->installEventFilter(this);
        for (QAction* action : window_->findChildren<QAction*>()) {
            if (action->menuRole() == QAction::QuitRole && !dialog_.actions().contains(action)) {
                dialog_.addAction(action);
                carried_.append(action);
            }
        }
        return;
    }
    qApp->removeEventFilter(this);
    // std::exchange empties carried_ before the loop runs; the QPointer check skips actions
    // deleted in the meantime.
    for (const QPointer<QAction>& action : std::exchange(carried_, {})) {
        if (action)
            dialog_.removeAction(action);
    }
    window_ = nullptr;
}

bool WindowHold::inWindow(QObject* target) const
{
    // Popups and dialogs of the window are the window's too (its menus), the dialog's own are not,
    // nor is a question the program asks (a modal dialog, over the window or over anything): it
    // must be answerable while the window waits, and its modality keeps the rest away.
    const auto belongs = [this](const QWidget* widget) {
        // Climbs from each widget's top-level window to the widget that window was opened from, so
        // a menu popup leads back to the window that owns it.
        for (; widget; widget = widget->window()->parentWidget()) {
            const QWidget* top = widget->window();
            if (top == &dialog_)
                return false;
            if (top == window_)
                return true;
            if (top->isModal())
                return false;
        }
        return false;
    };
    if (auto* widget = qobject_cast<QWidget*>(target))
        return belongs(widget);
    if (auto* shortcut = qobject_cast<QShortcut*>(target))
        return belongs(qobject_cast<QWidget*>(shortcut->parent()));
    if (auto* action = qobject_cast<QAction*>(target)) {
        if (action->menuRole() == QAction::QuitRole)
            return false;
        for (QObject* owner : action->associatedObjects()) {
            if (belongs(qobject_cast<QWidget*>(owner)))
                return true;
        }
    }
    return false;
}

bool WindowHold::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &dialog_) {
        if (event->type() == QEvent::Show)
            hold(true);
        else if (event->type() == QEvent::Hide)
            hold(false);
        return false;
    }
    if (!window_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        if (!inWindow(watched))
            return false;
        dialog_.raise();
        dialog_.activateWindow();
        // Consuming the press keeps the window from reacting to the click that brought the dialog
        // forward.
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return inWindow(watched);
    default:
        return false;
    }
}

}  // namespace zembra
