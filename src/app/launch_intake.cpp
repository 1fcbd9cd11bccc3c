/*
 * Wires the single-instance listener to the shell. A request for a new window opens a main window.
 * Each change in the quit's state decides whether later launches are heard, are told the quit is
 * asking, or are not heard.
 */
#include "app/launch_intake.h"

#include "app/application_shell.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QWidget>

namespace zembra {

void takeLaunches(SingleInstance& instance, ApplicationShell& shell)
{
    QObject::connect(&instance, &SingleInstance::newWindowRequested, &shell, [&shell] { shell.openMainWindow(); });
    const auto follow = [&instance, &shell] {
        // No quit under way: launches are taken again.
        if (!shell.isQuitUnderWay()) {
            instance.listen();
        } else if (shell.isQuitAsking()) {
            // Where the question is at the time a launch asks: its note goes elsewhere.
            instance.tellAsking([] {
                const QWidget* question = QApplication::activeModalWidget();
                return question && question->isVisible() ? question->frameGeometry() : QRect();
            });
        } else {
            // A quit that runs without asking: no launch is heard.
            instance.stopListening();
        }
    };
    QObject::connect(&shell, &ApplicationShell::quitUnderWayChanged, &instance, follow);
    QObject::connect(&shell, &ApplicationShell::quitAskingChanged, &instance, follow);
}

}  // namespace zembra
