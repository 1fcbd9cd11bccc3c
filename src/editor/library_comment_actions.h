#pragma once

#include "editor/screen_editor_host.h"
#include "figma/figma_thread_actions.h"

#include <QStringList>
#include <QUrl>

#include <functional>

namespace zembra {

class FlowLibrary;

// Gives an editor over the screens `files` of the flow in `folderName` its comment closures:
// pins read from and stored in the library, replies and thread deletions sent to the flow's
// linked Figma file, and the file opened through `openUrl` (only its canonical https
// address). `afterReply` hears of a reply Figma accepted or answered that its thread is gone;
// `afterDelete` of a deletion Figma accepted; so the host can pull the threads again.
// `library` must outlive the closures' use; they do nothing once it is gone.
void addLibraryCommentActions(ScreenEditorHost& host, FlowLibrary& library, const QString& folderName,
                              const QStringList& files, FigmaThreadActions figma,
                              std::function<void(const QUrl&)> openUrl,
                              std::function<void(FigmaThreadActions::Outcome)> afterReply = {},
                              std::function<void(FigmaThreadActions::Outcome)> afterDelete = {});

}  // namespace zembra
