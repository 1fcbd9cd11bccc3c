/*
 * Carries a capture failure together with its kind. The constructor builds the message from one
 * fixed sentence per kind, appends any detail after a space, and hands the message to AppError. It
 * keeps the kind so callers can branch on it.
 */
#pragma once

#include "models/app_error.h"

namespace zembra {

// A capture source that could not start or stopped delivering frames.
class CaptureError : public AppError {
public:
    enum class Kind { cannotAddInput, cameraUnavailable, noDisplay, windowUnavailable, windowLost };

    CaptureError(Kind kind, const QString& detail = {}) : AppError(describe(kind, detail)), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    static QString describe(Kind kind, const QString& detail)
    {
        QString what;
        switch (kind) {
        case Kind::cannotAddInput: what = QStringLiteral("The camera can’t be added to the capture session."); break;
        case Kind::cameraUnavailable: what = QStringLiteral("The camera can’t be opened."); break;
        case Kind::noDisplay: what = QStringLiteral("Windows can’t be captured without an X server."); break;
        case Kind::windowUnavailable: what = QStringLiteral("The window can’t be captured."); break;
        case Kind::windowLost: what = QStringLiteral("The window is no longer available."); break;
        }
        // For example, cameraUnavailable with the detail "It is no longer attached." gives "The
        // camera can’t be opened. It is no longer attached.". An empty detail leaves the sentence
        // alone.
        return detail.isEmpty() ? what : what + QLatin1Char(' ') + detail;
    }

    Kind kind_;
};

}  // namespace zembra
