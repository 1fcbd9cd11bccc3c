#pragma once

#include "models/app_error.h"

namespace zembra {

// A request that got no complete HTTP answer: no connection, a stall, a body over its cap.
class TransportError : public AppError {
public:
    enum class Kind { failed, timedOut, bodyTooLarge, cancelled };

    TransportError(Kind kind, const QString& detail) : AppError(describe(kind, detail)), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    static QString describe(Kind kind, const QString& detail)
    {
        switch (kind) {
        case Kind::timedOut: return QStringLiteral("The request timed out.");
        case Kind::bodyTooLarge: return QStringLiteral("The answer was larger than allowed.");
        case Kind::cancelled: return QStringLiteral("The request was cancelled.");
        case Kind::failed: break;
        }
        return QStringLiteral("The request failed: %1").arg(detail);
    }

    Kind kind_;
};

}  // namespace zembra
