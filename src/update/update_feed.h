#pragma once

#include "models/app_error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

namespace zembra {

// The update feed: a JSON object naming the latest release, e.g.
// {"version": "1.4.0", "url": "https://example.org/releases/1.4.0"}.
struct UpdateFeed {
    QVersionNumber version;
    QUrl releasePage;  // always https

    class Error : public AppError {
    public:
        enum class Kind { malformed, badStatus };
        Error(Kind kind, int status = 0) : AppError(fixedText(kind, status)), kind_(kind) {}
        Kind kind() const noexcept { return kind_; }

    private:
        static QString fixedText(Kind kind, int status);
        Kind kind_;
    };

    // Throws Error(malformed) for anything but an object with a dotted version of numbers and
    // an https release page.
    static UpdateFeed decode(const QByteArray& json);
    // Dotted numbers only ("1.2", "1.10.3"); null otherwise.
    static QVersionNumber parseVersion(const QString& text);
    // Where a feed may be fetched from: https, or http to this computer (local test servers).
    static bool isAcceptableFeedAddress(const QUrl& url);
};

}  // namespace zembra
