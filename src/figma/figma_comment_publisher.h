#pragma once

#include "figma/figma_comment_api.h"
#include "figma/figma_comment_plan.h"
#include "figma/figma_publish_persistence.h"
#include "figma/publish_summary.h"

namespace zembra {

// Carries out a comment plan against one Figma file, one request or callback at a time, and
// hands every result to the persistence callbacks. Never throws: failures become summary lines.
// It waits for each request, so it runs off the thread that carries the HTTP session.
class FigmaCommentPublisher {
public:
    FigmaCommentPublisher(const FigmaCommentAPI& api, FigmaPublishPersistence persistence)
        : api_(api), persistence_(std::move(persistence)) {}

    PublishSummary publish(const QString& fileKey, const FigmaCommentPlan& plan) const;

    // The text of a caught exception: an AppError's text, else what().
    static QString errorText(std::exception_ptr error);

private:
    const FigmaCommentAPI& api_;
    FigmaPublishPersistence persistence_;
};

}  // namespace zembra
