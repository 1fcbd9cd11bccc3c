#pragma once

#include "models/app_error.h"

namespace zembra {

// A JSON file that cannot be read strictly, or a record that cannot be written.
class JsonError : public AppError {
public:
    enum class Kind { syntax, notAnObject, missingKey, nullValue, wrongType, unknownEnumValue, fractionalInteger, notFinite };

    JsonError(Kind kind, QString path, const QString& detail)
        : AppError(describe(kind, path, detail)), kind_(kind), path_(std::move(path)) {}

    Kind kind() const noexcept { return kind_; }
    // Key path of the offending value, e.g. "screens[2].source".
    const QString& path() const noexcept { return path_; }

private:
    static QString describe(Kind kind, const QString& path, const QString& detail);
    Kind kind_;
    QString path_;
};

}  // namespace zembra
