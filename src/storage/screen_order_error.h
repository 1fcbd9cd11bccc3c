/*
 * An error for a new screen order that leaves a screen out, repeats one or names one the flow
 * lacks. It keeps the kind and the file name. Its message is built from both by `describe` before
 * AppError receives it.
 */
#pragma once

#include "models/app_error.h"

namespace zembra {

// A new screen order that is not an exact rearrangement of the flow's screens.
class ScreenOrderError : public AppError {
public:
    enum class Kind { missingScreen, repeatedScreen, unknownScreen };

    ScreenOrderError(Kind kind, QString filename) : AppError(describe(kind, filename)), kind_(kind), filename_(std::move(filename)) {}

    Kind kind() const noexcept { return kind_; }
    const QString& filename() const noexcept { return filename_; }

private:
    // Static, because it runs in the initialiser list before any member is set.
    static QString describe(Kind kind, const QString& filename)
    {
        switch (kind) {
        case Kind::missingScreen:
            return QStringLiteral("The new order leaves out the screen “%1”.").arg(filename);
        case Kind::repeatedScreen:
            return QStringLiteral("The new order lists the screen “%1” more than once.").arg(filename);
        case Kind::unknownScreen:
            return QStringLiteral("The flow has no screen “%1”.").arg(filename);
        }
        // Reached only by a value outside the enum, and gives empty text.
        return QString();
    }
    Kind kind_;
    QString filename_;
};

}  // namespace zembra
