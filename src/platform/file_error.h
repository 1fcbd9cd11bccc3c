#pragma once

#include "models/app_error.h"

namespace zembra {

// A file-system operation that failed, with the path and the system's reason.
class FileError : public AppError {
public:
    enum class Kind { notFound, readFailed, writeFailed, moveFailed, removeFailed, createFailed, listFailed, attributesFailed, noSpace };

    FileError(Kind kind, QString path, const QString& reason)
        : AppError(describe(kind, path, reason)), kind_(kind), path_(std::move(path)), reason_(reason) {}

    Kind kind() const noexcept { return kind_; }
    const QString& path() const noexcept { return path_; }
    // The system's reason ("Read-only file system"); empty when it gave none.
    const QString& reason() const noexcept { return reason_; }

    // The same failure told in the user's terms, for a file of the program's own that the user
    // never sees: `text` replaces the one naming its path.
    FileError retold(QString text) const { return FileError(kind_, path_, reason_, std::move(text)); }

private:
    FileError(Kind kind, QString path, QString reason, QString text)
        : AppError(std::move(text)), kind_(kind), path_(std::move(path)), reason_(std::move(reason)) {}
    static QString describe(Kind kind, const QString& path, const QString& reason);
    Kind kind_;
    QString path_;
    QString reason_;
};

}  // namespace zembra
