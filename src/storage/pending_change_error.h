#pragma once

#include "models/app_error.h"
#include "storage/nested_error.h"

namespace zembra {

// An earlier change to a flow, cut short, could neither be finished nor undone; nothing more
// is written to that flow until it is, or a record would be written over what it still names.
class PendingChangeError : public AppError {
public:
    enum class Kind { unfinished };

    PendingChangeError(QString folderName, NestedError cause)
        : AppError(QStringLiteral("An earlier change to “%1” couldn’t be finished: %2").arg(folderName, cause.description)),
          folderName_(std::move(folderName)),
          cause_(std::move(cause))
    {
    }

    Kind kind() const noexcept { return Kind::unfinished; }
    const QString& folderName() const noexcept { return folderName_; }
    const NestedError& cause() const noexcept { return cause_; }

private:
    QString folderName_;
    NestedError cause_;
};

}  // namespace zembra
