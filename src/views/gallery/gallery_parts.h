#pragma once

#include "models/flow_summary.h"

#include <QWidget>
#include <functional>

namespace zembra {

class GalleryModel;

// What the library section's host lets it do. A missing action hides its control.
struct GalleryActions {
    std::function<void()> onShowCapture;
    std::function<void()> onNewFlow;
    std::function<void(const FlowSummary&)> onAddScreens;
    // Opens the screen editor on a flow's screen (an empty file name: its first screen).
    std::function<void(const FlowSummary&, const QString& filename)> onOpenScreen;
};

// Builders of the two columns of the library section, each given the section's model and
// actions. Missing builders give the plain application chooser and the bands of flows.
struct GalleryParts {
    using Builder = std::function<QWidget*(GalleryModel& model, const GalleryActions& actions, QWidget* parent)>;
    Builder makeSidebar;
    Builder makeContent;
};

}  // namespace zembra
