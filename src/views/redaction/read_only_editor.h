#pragma once

#include <QString>

class QWidget;

namespace zembra {

class AppSettings;
class FlowLibrary;
class ScreenEditorWindow;
struct FlowMeta;

// Opens the editor over a flow's screens with reading closures: the stored zones show and new
// ones can be tried, but nothing is stored except translations of the screens' text. The window deletes itself when closed.
// `library` and `settings` must outlive it.
ScreenEditorWindow* openReadOnlyEditor(FlowLibrary& library, AppSettings& settings, const QString& folderName,
                                       const FlowMeta& meta, int index, QWidget* parent);

}  // namespace zembra
