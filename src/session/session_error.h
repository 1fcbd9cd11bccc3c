/*
 * An error for capture session operations refused in the session's present state: each Kind maps
 * to one fixed user-facing message passed to AppError, and kind() lets callers tell the cases
 * apart.
 */
#pragma once

#include "models/app_error.h"

namespace zembra {

// A capture session operation that cannot go ahead in the session's present state.
class SessionError : public AppError {
public:
    enum class Kind { clipInProgress, unknownSession, runningElsewhere, libraryInUse };

    explicit SessionError(Kind kind) : AppError(describe(kind)), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    static QString describe(Kind kind)
    {
        switch (kind) {
        case Kind::clipInProgress: return QStringLiteral("A clip is still being recorded.");
        case Kind::unknownSession: return QStringLiteral("That capture session no longer exists.");
        case Kind::runningElsewhere:
            return QStringLiteral("That capture session is running in another Zembra program on this library.");
        case Kind::libraryInUse: return QStringLiteral("The library is open in another Zembra.");
        }
        // Reached only for a value outside the four kinds, such as one cast from an integer; the
        // message is then empty.
        return {};
    }

    Kind kind_;
};

}  // namespace zembra
