#pragma once

#include "figma/figma_comment_api.h"
#include "figma/figma_publish_persistence.h"
#include "figma/figma_sync_result.h"
#include "models/flow_meta.h"

#include <QFuture>
#include <functional>
#include <memory>

namespace zembra {

// Publishes a flow's pins to the board in its linked Figma file and pulls the file's threads
// back onto its screens. Writes nothing itself: every change goes through the callbacks, which
// run on the main thread, one at a time, each awaited before the run goes on.
class FigmaCommentSync {
public:
    // Starts the run on a worker thread of FigmaSyncRunner::shared(); the future never fails. The
    // main thread must keep its event loop running (requests and callbacks go through it), so
    // never block it on the future. When the application quits first, the run ends as cancelled
    // and no callback runs after that. `now` gives the pull time; the current time when null.
    static QFuture<FigmaSyncResult> run(FlowMeta meta, std::shared_ptr<const FigmaCommentAPI> api,
                                        FigmaPublishPersistence persistence, std::function<Date()> now = {});
};

}  // namespace zembra
