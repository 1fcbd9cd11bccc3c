#pragma once

#include "models/app_error.h"

namespace zembra {

// A folder or file name taken from a file that would reach outside the library or its flow.
class UnsafeNameError : public AppError {
public:
    explicit UnsafeNameError(QString name)
        : AppError(QStringLiteral("The name “%1” can’t be used inside the library.").arg(name)), name_(std::move(name)) {}

    const QString& name() const noexcept { return name_; }

private:
    QString name_;
};

}  // namespace zembra
