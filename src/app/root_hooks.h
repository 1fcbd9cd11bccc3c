#pragma once

#include "session/capture_append_target.h"
#include "views/gallery/gallery_parts.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zembra {

class AppSettings;
class FlowLibrary;
class RootView;
class TextRecognizer;

// What a main window's root is given by the program: the screens other parts of the program
// build, and the recogniser of its library. A missing builder gives a placeholder or hides the
// command that needs it.
struct RootHooks {
    // The capture screen for a new flow (no target) or for appending to a flow. It calls
    // `onFlowSaved` once, on the main thread, with the folder of the flow it saved into.
    using CaptureBuilder =
        std::function<QWidget*(AppSettings& settings, const std::optional<CaptureAppendTarget>& appendTarget,
                               std::function<void(const QString& folderName)> onFlowSaved, QWidget* parent)>;
    CaptureBuilder makeCapture;
    // Opens the new-flow sheet over the root; it creates through RootView::createFlow.
    std::function<void(RootView& root)> showNewFlowSheet;
    // Opens the sheet that files any flow under an application and a category.
    std::function<void(RootView& root)> showCategorizeSheet;
    // Brings the Settings window forward.
    std::function<void()> openSettings;
    GalleryParts gallery;
    // The bands' Figma services; the keyring, the Figma REST service and the desktop's when absent.
    FlowFigmaServices figma;
    // The library's text recogniser; the platform's when null.
    std::shared_ptr<const TextRecognizer> recognizer;
    // Writes an application's archive in the background, stopping when `cancelled` turns true;
    // the library's own export when null.
    std::function<QFuture<void>(const FlowLibrary& library, const QString& application, const QString& destination,
                                std::function<bool()> cancelled)>
        exportApplication;
};

}  // namespace zembra
