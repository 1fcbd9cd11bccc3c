#pragma once

#include "models/app_error.h"

namespace zembra {

// Why zones could not be saved into a clip. The text completes "Couldn't save: ".
class ClipSaveError : public AppError {
public:
    enum class Kind {
        unreadable,       // the clip to bake from can't be read
        noSpace,          // the disk has no room for the baked clip beside the original
        writeFailed,      // encoding or writing the baked clip failed
        originalNotKept,  // the untouched copy could not be made before baking
        notRecorded,      // the flow's record could not be written
    };

    explicit ClipSaveError(Kind kind) : AppError(describe(kind)), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

    static QString describe(Kind kind)
    {
        switch (kind) {
        case Kind::unreadable:
            return QStringLiteral("the clip can't be read.");
        case Kind::noSpace:
            return QStringLiteral("there isn't enough free space on the disk for the saved clip.");
        case Kind::writeFailed:
            return QStringLiteral("the saved clip couldn't be written.");
        case Kind::originalNotKept:
            return QStringLiteral("the untouched original couldn't be kept.");
        case Kind::notRecorded:
            return QStringLiteral("the flow's record couldn't be written.");
        }
        return QString();
    }

private:
    Kind kind_;
};

}  // namespace zembra
