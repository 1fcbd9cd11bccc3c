/*
 * An error thrown once a flow deletion has taken the flow out of the index but could not remove
 * its quarantine folder. It keeps that folder's path and the removal's nested error, and folds
 * both into its message.
 */
#pragma once

#include "models/app_error.h"
#include "storage/nested_error.h"

namespace zembra {

// The flow left the index but its quarantine folder could not be removed.
class FlowDeletionCleanupError : public AppError {
public:
    enum class Kind { quarantineRemains };

    FlowDeletionCleanupError(QString quarantinePath, NestedError cleanupError)
        : AppError(QStringLiteral("The flow was removed from the index, but its quarantined data could not be "
                                  "fully removed at ")
                   + quarantinePath + QStringLiteral(". Cleanup error: ") + cleanupError.description),
          quarantinePath_(std::move(quarantinePath)),
          cleanupError_(std::move(cleanupError))
    {
    }

    // Only one kind exists, so this always answers quarantineRemains.
    Kind kind() const noexcept { return Kind::quarantineRemains; }
    const QString& quarantinePath() const noexcept { return quarantinePath_; }
    const NestedError& cleanupError() const noexcept { return cleanupError_; }

private:
    QString quarantinePath_;
    NestedError cleanupError_;
};

}  // namespace zembra
