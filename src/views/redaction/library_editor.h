#pragma once

#include "editor/library_editor_hooks.h"

#include <QString>

class QWidget;

namespace zembra {

class AppSettings;
class FlowLibrary;
class ScreenEditorWindow;
struct FlowMeta;

// Opens the editor over a flow's screens of the library, storing through the library: zones
// and patches rendered into the screen with its original kept, clips re-encoded, revert,
// rename, pins, recognised text and thread replies. The window deletes itself when closed.
// `library` and `settings` must outlive it.
ScreenEditorWindow* openLibraryEditor(FlowLibrary& library, AppSettings& settings, const QString& folderName,
                                      const FlowMeta& meta, int index, QWidget* parent,
                                      LibraryEditorHooks hooks = {});

}  // namespace zembra
