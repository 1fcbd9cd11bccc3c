#pragma once

#include "editor/editor_target.h"
#include "editor/screen_editor_host.h"
#include "figma/figma_thread_actions.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace zembra {

class FlowLibrary;

// Gives an editor over the screens of `target` its comment closures: pins read from and stored
// in the library where the target is now, a store refused (StaleTargetError) once the flow or
// screen is not what the user saw; replies and thread deletions sent to the flow's
// linked Figma file, and the file opened through `openUrl` (only its canonical https
// address). `afterReply` hears of a reply Figma accepted or answered that its thread is gone;
// `afterDelete` of a deletion Figma accepted; so the host can pull the threads again.
// `library` must outlive the closures' use; they do nothing once it is gone.
void addLibraryCommentActions(ScreenEditorHost& host, FlowLibrary& library,
                              std::shared_ptr<const EditorTarget> target, FigmaThreadActions figma,
                              std::function<void(const QUrl&)> openUrl,
                              std::function<void(FigmaThreadActions::Outcome)> afterReply = {},
                              std::function<void(FigmaThreadActions::Outcome)> afterDelete = {});

}  // namespace zembra
