#pragma once

#include "models/app_error.h"

#include <cerrno>

namespace zembra {

// A clip that could not be read, decoded, encoded or written, with the file and the reason.
class MediaError : public AppError {
public:
    enum class Kind { openFailed, noVideo, decodeFailed, encodeFailed, writeFailed, frameFailed, cancelled };

    // `code`: the FFmpeg error code behind it (an AVERROR of an errno for a failed write), or 0.
    MediaError(Kind kind, QString path, const QString& reason, int code = 0)
        : AppError(describe(kind, path, reason)), kind_(kind), path_(std::move(path)), code_(code) {}

    Kind kind() const noexcept { return kind_; }
    const QString& path() const noexcept { return path_; }
    int code() const noexcept { return code_; }
    // The file system had no room left for the write (FFmpeg codes an errno e as -e).
    bool diskFull() const noexcept { return code_ == -ENOSPC || code_ == -EDQUOT; }

private:
    static QString describe(Kind kind, const QString& path, const QString& reason)
    {
        QString what;
        switch (kind) {
        case Kind::openFailed: what = QStringLiteral("Couldn’t open the clip"); break;
        case Kind::noVideo: what = QStringLiteral("There is no video in the clip"); break;
        case Kind::decodeFailed: what = QStringLiteral("Couldn’t decode the clip"); break;
        case Kind::encodeFailed: what = QStringLiteral("Couldn’t encode the clip"); break;
        case Kind::writeFailed: what = QStringLiteral("Couldn’t write the clip"); break;
        case Kind::frameFailed: what = QStringLiteral("Couldn’t render a frame of the clip"); break;
        case Kind::cancelled: what = QStringLiteral("Stopped writing the clip"); break;
        }
        return reason.isEmpty() ? QStringLiteral("%1 “%2”").arg(what, path) : QStringLiteral("%1 “%2”: %3").arg(what, path, reason);
    }

    Kind kind_;
    QString path_;
    int code_ = 0;
};

}  // namespace zembra
