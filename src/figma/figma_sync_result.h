#pragma once

#include "figma/figma_sync_error.h"
#include "figma/publish_summary.h"

#include <variant>

namespace zembra {

// The outcome of a comment sync: a summary, or the error that stopped it.
class FigmaSyncResult {
public:
    FigmaSyncResult() = default;
    FigmaSyncResult(PublishSummary summary) : value_(std::move(summary)) {}
    FigmaSyncResult(FigmaSyncError error) : value_(std::move(error)) {}

    bool isSuccess() const { return std::holds_alternative<PublishSummary>(value_); }
    const PublishSummary* summary() const { return std::get_if<PublishSummary>(&value_); }
    const FigmaSyncError* error() const { return std::get_if<FigmaSyncError>(&value_); }

private:
    std::variant<PublishSummary, FigmaSyncError> value_;
};

}  // namespace zembra
