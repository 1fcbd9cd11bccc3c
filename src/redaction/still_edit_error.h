#pragma once

#include "models/app_error.h"

namespace zembra {

// Why edits could not be saved into a still. The text completes "Couldn't save: ".
class StillEditError : public AppError {
public:
    enum class Kind {
        unsafeName,       // the screen's name would leave its flow folder
        originalNotKept,  // the untouched copy could not be made before drawing
        unreadable,       // the picture to draw on can't be read
        patchFailed,      // a clone patch could not be drawn
        zonesFailed,      // the blur zones could not be drawn
        writeFailed,      // the picture or a patch image could not be written
        notRecorded,      // the flow's record could not be written
        screenChanged,    // another operation replaced or renamed the screen meanwhile
    };

    explicit StillEditError(Kind kind) : AppError(describe(kind)), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

    static QString describe(Kind kind)
    {
        switch (kind) {
        case Kind::unsafeName:
            return QStringLiteral("the screen's file name leaves its flow folder.");
        case Kind::originalNotKept:
            return QStringLiteral("the untouched original couldn't be kept.");
        case Kind::unreadable:
            return QStringLiteral("the screen's picture can't be read.");
        case Kind::patchFailed:
            return QStringLiteral("a clone patch couldn't be drawn.");
        case Kind::zonesFailed:
            return QStringLiteral("the blur zones couldn't be drawn.");
        case Kind::writeFailed:
            return QStringLiteral("the screen file couldn't be written.");
        case Kind::notRecorded:
            return QStringLiteral("the flow's record couldn't be written.");
        case Kind::screenChanged:
            return QStringLiteral("the screen changed while the edits were saved.");
        }
        return QString();
    }

private:
    Kind kind_;
};

}  // namespace zembra
