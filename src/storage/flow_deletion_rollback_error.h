/*
 * An error for a flow deletion whose index write failed and whose quarantined folder could not
 * then be moved back to its original place. It keeps both paths and both nested errors (the index
 * write failure and the failed move back), and its message names the folder where the data can
 * still be recovered.
 */
#pragma once

#include "models/app_error.h"
#include "storage/nested_error.h"

namespace zembra {

// The index could not be written during a deletion and the folder could not be moved back
// from quarantine; the data is still in the quarantine folder.
class FlowDeletionRollbackError : public AppError {
public:
    enum class Kind { moveBackFailed };

    // The message lists the index error before the move rollback error, each by its nested
    // description.
    FlowDeletionRollbackError(QString originalFolderPath, QString quarantinePath, NestedError indexWriteError,
                              NestedError moveRollbackError)
        : AppError(QStringLiteral("Failed to update the flow index and move quarantined data back to ")
                   + originalFolderPath + QStringLiteral(". Recoverable data remains at ") + quarantinePath
                   + QStringLiteral(". Index error: ") + indexWriteError.description
                   + QStringLiteral(" Move rollback error: ") + moveRollbackError.description),
          originalFolderPath_(std::move(originalFolderPath)),
          quarantinePath_(std::move(quarantinePath)),
          indexWriteError_(std::move(indexWriteError)),
          moveRollbackError_(std::move(moveRollbackError))
    {
    }

    // Only one kind exists, so this always answers moveBackFailed.
    Kind kind() const noexcept { return Kind::moveBackFailed; }
    const QString& originalFolderPath() const noexcept { return originalFolderPath_; }
    const QString& quarantinePath() const noexcept { return quarantinePath_; }
    const NestedError& indexWriteError() const noexcept { return indexWriteError_; }
    const NestedError& moveRollbackError() const noexcept { return moveRollbackError_; }

private:
    QString originalFolderPath_;
    QString quarantinePath_;
    NestedError indexWriteError_;
    NestedError moveRollbackError_;
};

}  // namespace zembra
