/*
 * Fills the capture pane's shortcut hooks with lambdas that forward to one GlobalShortcuts object.
 * Each lambda captures that object by reference, so it must outlive the services.
 */
#include "settings/shortcut_services.h"

#include "hotkeys/global_shortcuts.h"

namespace zembra {

void bindShortcutServices(CaptureSettingsPane::Services& services, GlobalShortcuts& shortcuts)
{
    services.shortcutsAvailable = shortcuts.isAvailable();
    services.shortcut = [&shortcuts](const QString& name) { return shortcuts.shortcut(name); };
    services.setShortcut = [&shortcuts](const QString& name, const QKeySequence& keys) {
        // The setter's result is turned into text by problemText before the pane receives it.
        return GlobalShortcuts::problemText(shortcuts.setShortcut(name, keys));
    };
    services.shortcutProblem = [&shortcuts](const QString& name) { return shortcuts.problem(name); };
}

}  // namespace zembra
