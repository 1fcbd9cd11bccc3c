#pragma once

#include "models/app_error.h"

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
    };

    static FigmaSyncError network(const QString& detail) { return FigmaSyncError(Kind::network, detail); }
    static FigmaSyncError badFileURL() { return FigmaSyncError(Kind::badFileURL, {}); }
    static FigmaSyncError tokenRejected() { return FigmaSyncError(Kind::tokenRejected, {}); }
    static FigmaSyncError fileNotFound() { return FigmaSyncError(Kind::fileNotFound, {}); }
    static FigmaSyncError boardNotFound() { return FigmaSyncError(Kind::boardNotFound, {}); }
    static FigmaSyncError screensChanged() { return FigmaSyncError(Kind::screensChanged, {}); }

    Kind kind() const noexcept { return kind_; }
    // The description of a network failure; empty for the other kinds.
    const QString& detail() const noexcept { return detail_; }

    bool operator==(const FigmaSyncError& o) const { return kind_ == o.kind_ && detail_ == o.detail_; }

private:
    FigmaSyncError(Kind kind, QString detail) : AppError(describe(kind, detail)), kind_(kind), detail_(std::move(detail)) {}

    static QString describe(Kind kind, const QString& detail)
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
        }
        return QString();
    }

    Kind kind_;
    QString detail_;
};

}  // namespace zembra
