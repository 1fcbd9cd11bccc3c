#pragma once

#include "models/app_error.h"

#include <optional>

namespace zembra {

// Why a comment sync stopped. The flow band shows one fixed note per kind; the network
// detail is for diagnosis only.
class FigmaSyncError : public AppError {
public:
    enum class Kind {
        network,         // a request failed for any other reason
        badFileURL,      // no linked file, or its link holds no file key
        tokenRejected,   // Figma answered 401 or 403
        fileNotFound,    // Figma answered 404
        boardNotFound,   // no board of this flow, or it is on no page, or it has no box
        screensChanged,  // the board predates the last renumbering of the screens
        rateLimited,     // Figma answered 429, or 503 with Retry-After
        cancelled,       // the application quit while the run was under way
    };

    static FigmaSyncError network(const QString& detail) { return FigmaSyncError(Kind::network, detail); }
    static FigmaSyncError badFileURL() { return FigmaSyncError(Kind::badFileURL, {}); }
    static FigmaSyncError tokenRejected() { return FigmaSyncError(Kind::tokenRejected, {}); }
    static FigmaSyncError fileNotFound() { return FigmaSyncError(Kind::fileNotFound, {}); }
    static FigmaSyncError boardNotFound() { return FigmaSyncError(Kind::boardNotFound, {}); }
    static FigmaSyncError screensChanged() { return FigmaSyncError(Kind::screensChanged, {}); }
    // `retryAfter`: the seconds Figma asked to wait, when it said.
    static FigmaSyncError rateLimited(std::optional<int> retryAfter)
    {
        return FigmaSyncError(Kind::rateLimited, {}, retryAfter);
    }
    static FigmaSyncError cancelled() { return FigmaSyncError(Kind::cancelled, {}); }

    Kind kind() const noexcept { return kind_; }
    // The description of a network failure; empty for the other kinds.
    const QString& detail() const noexcept { return detail_; }
    // When to try again after a rate limit; absent for the other kinds or when Figma did not say.
    const std::optional<int>& retryAfter() const noexcept { return retryAfter_; }

    bool operator==(const FigmaSyncError& o) const
    {
        return kind_ == o.kind_ && detail_ == o.detail_ && retryAfter_ == o.retryAfter_;
    }

private:
    FigmaSyncError(Kind kind, QString detail, std::optional<int> retryAfter = std::nullopt)
        : AppError(describe(kind, detail, retryAfter)), kind_(kind), detail_(std::move(detail)), retryAfter_(retryAfter)
    {
    }

    static QString describe(Kind kind, const QString& detail, std::optional<int> retryAfter)
    {
        switch (kind) {
        case Kind::network: return QStringLiteral("Figma could not be reached: %1").arg(detail);
        case Kind::badFileURL: return QStringLiteral("The flow is not linked to a Figma file.");
        case Kind::tokenRejected: return QStringLiteral("Figma rejected the access token.");
        case Kind::fileNotFound: return QStringLiteral("The linked Figma file was not found.");
        case Kind::boardNotFound: return QStringLiteral("The flow's board was not found in the Figma file.");
        case Kind::screensChanged:
            return QStringLiteral("The flow's screens changed after its board was imported. Import the flow into "
                                  "Figma again before publishing.");
        case Kind::rateLimited:
            if (retryAfter)
                return QStringLiteral("Figma is rate-limiting requests; try again in %1 s").arg(*retryAfter);
            return QStringLiteral("Figma is rate-limiting requests; try again later");
        case Kind::cancelled: return QStringLiteral("The sync was cancelled.");
        }
        return QString();
    }

    Kind kind_;
    QString detail_;
    std::optional<int> retryAfter_;
};

}  // namespace zembra
