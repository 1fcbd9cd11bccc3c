#pragma once

#include "models/app_error.h"

namespace zembra {

// A new flow asked for without an application or a name.
class EmptyFlowCreationError : public AppError {
public:
    enum class Kind { missingApplication, missingName };

    explicit EmptyFlowCreationError(Kind kind) : AppError(describe(kind)), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    static QString describe(Kind kind)
    {
        switch (kind) {
        case Kind::missingApplication: return QStringLiteral("Select an application first.");
        case Kind::missingName: return QStringLiteral("Enter a flow name.");
        }
        return QString();
    }
    Kind kind_;
};

}  // namespace zembra
