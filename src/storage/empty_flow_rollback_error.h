/*
 * Holds a failed flow creation whose cleanup also failed. It keeps both nested errors and the
 * folder path, and builds one message out of all three.
 */
#pragma once

#include "models/app_error.h"
#include "storage/nested_error.h"

namespace zembra {

// Creating a flow failed and so did removing what the creation had made.
class EmptyFlowRollbackError : public AppError {
public:
    enum class Kind { cleanupFailed };

    // The message puts the folder path first, then the save error's description, then the cleanup
    // error's description. For example, a folder "/L/F" yields "Failed to save the flow and remove
    // its folder at /L/F. Save error: … Cleanup error: …".
    EmptyFlowRollbackError(NestedError persistenceError, NestedError cleanupError, QString folderPath)
        : AppError(QStringLiteral("Failed to save the flow and remove its folder at ") + folderPath
                   + QStringLiteral(". Save error: ") + persistenceError.description
                   + QStringLiteral(" Cleanup error: ") + cleanupError.description),
          persistenceError_(std::move(persistenceError)),
          cleanupError_(std::move(cleanupError)),
          folderPath_(std::move(folderPath))
    {
    }

    Kind kind() const noexcept { return Kind::cleanupFailed; }
    const NestedError& persistenceError() const noexcept { return persistenceError_; }
    const NestedError& cleanupError() const noexcept { return cleanupError_; }
    const QString& folderPath() const noexcept { return folderPath_; }

private:
    NestedError persistenceError_;
    NestedError cleanupError_;
    QString folderPath_;
};

}  // namespace zembra
