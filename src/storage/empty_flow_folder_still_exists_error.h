#pragma once

#include "models/app_error.h"

namespace zembra {

// A folder the rollback of a creation removed is still there; shown only nested in a rollback error.
class EmptyFlowFolderStillExistsError : public AppError {
public:
    enum class Kind { stillExists };

    explicit EmptyFlowFolderStillExistsError(QString folderPath)
        : AppError(QStringLiteral("The flow folder still exists at ") + folderPath + QStringLiteral(" after cleanup.")),
          folderPath_(std::move(folderPath))
    {
    }

    Kind kind() const noexcept { return Kind::stillExists; }
    const QString& folderPath() const noexcept { return folderPath_; }

private:
    QString folderPath_;
};

}  // namespace zembra
