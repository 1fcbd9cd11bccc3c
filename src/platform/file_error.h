#pragma once

#include "models/app_error.h"

namespace zembra {

// A file-system operation that failed, with the path and the system's reason.
class FileError : public AppError {
public:
    enum class Kind { notFound, readFailed, writeFailed, moveFailed, removeFailed, createFailed, listFailed, attributesFailed, noSpace };

    FileError(Kind kind, QString path, const QString& reason)
        : AppError(describe(kind, path, reason)), kind_(kind), path_(std::move(path)) {}

    Kind kind() const noexcept { return kind_; }
    const QString& path() const noexcept { return path_; }

private:
    static QString describe(Kind kind, const QString& path, const QString& reason);
    Kind kind_;
    QString path_;
};

}  // namespace zembra
