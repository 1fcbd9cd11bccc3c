#pragma once

#include "models/app_error.h"
#include "storage/nested_error.h"

namespace zembra {

// A step failed after the change was marked as made, and putting it back failed too: the
// change stands, and the library finishes it the next time it is opened (or the flow is next
// written). Never reported as a change that failed.
class ChangeWillFinishError : public AppError {
public:
    enum class Kind { willFinish };

    explicit ChangeWillFinishError(NestedError cause)
        : AppError(fixedText()),
          cause_(std::move(cause))
    {
    }

    Kind kind() const noexcept { return Kind::willFinish; }
    static QString fixedText()
    {
        return QStringLiteral("The change was made, but a file step failed: it will be finished the next time the "
                              "library opens.");
    }
    // The step's own error, for logs.
    const NestedError& cause() const noexcept { return cause_; }

private:
    NestedError cause_;
};

}  // namespace zembra
