#pragma once

#include <QString>

namespace zembra {

// A pin the comment planner could not place.
struct SkippedPin {
    QString commentId;
    QString filename;
    QString reason;

    // The planner's one reason.
    static QString screenNotOnBoard() { return QStringLiteral("screen not on the board"); }

    bool operator==(const SkippedPin&) const = default;
};

}  // namespace zembra
