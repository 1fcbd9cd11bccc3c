#pragma once

#include "editor/library_editor_hooks.h"
#include "gallery/flow_figma_services.h"
#include "models/flow_summary.h"
#include "models/screen_ref.h"

#include <QWidget>
#include <functional>

namespace zembra {

class GalleryModel;

// What the library section's host lets it do. A missing action hides its control.
struct GalleryActions {
    std::function<void()> onShowCapture;
    std::function<void()> onNewFlow;
    std::function<void(const FlowSummary&)> onAddScreens;
    // Opens the screen editor on a flow's screen (an empty file name: its first screen); the
    // band hears of it through `hooks`.
    std::function<void(const FlowSummary&, const QString& filename, LibraryEditorHooks hooks)> onOpenScreen;
    // Shows a flow's folder in the desktop's file manager.
    std::function<void(const QString& folderPath)> onReveal;
    // Asks before something is erased: true when the user chose `action`.
    std::function<bool(const QString& message, const QString& action)> confirm;
    // Tells the user an operation failed. Without it a plain warning box does.
    std::function<void(const QString& message, const QString& informative)> report;
    // The number on a screen's comment badge; without it, the screen's own pins.
    std::function<int(const ScreenRef& screen)> commentCount;
    // The bands' Figma link, sync and export; not offered without them.
    FlowFigmaServices figma;
};

// Builders of the two columns of the library section, each given the section's model and
// actions. Missing builders give the plain application chooser and the bands of flows.
struct GalleryParts {
    using Builder = std::function<QWidget*(GalleryModel& model, const GalleryActions& actions, QWidget* parent)>;
    Builder makeSidebar;
    Builder makeContent;
};

}  // namespace zembra
