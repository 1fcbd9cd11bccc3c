#pragma once

#include "settings/capture_settings_pane.h"

namespace zembra {

class GlobalShortcuts;

// The capture pane's shortcut rows bound to the program's global shortcuts: what the pane
// records is grabbed at once, and a combination that can't act is said beside its recorder.
void bindShortcutServices(CaptureSettingsPane::Services& services, GlobalShortcuts& shortcuts);

}  // namespace zembra
