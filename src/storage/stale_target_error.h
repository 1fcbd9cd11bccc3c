#pragma once

#include "models/app_error.h"

namespace zembra {

// An operation refused because what the user chose is no longer what the store holds: the
// flow or a screen changed (in another window, or under a dialog) since it was shown, or the
// flow's record is gone. Nothing was changed.
class StaleTargetError : public AppError {
public:
    enum class Kind {
        flowChanged,    // the folder holds another flow, or none
        screenChanged,  // a chosen screen file was renumbered, rewritten or removed
        recordMissing,  // the flow's record can't be read
    };
    // What did not happen, for the second sentence.
    enum class Action { deleted, moved, duplicated, reordered, saved, reverted, added, renamed };

    StaleTargetError(Kind kind, Action action) : AppError(describe(kind, action)), kind_(kind), action_(action) {}

    Kind kind() const noexcept { return kind_; }
    Action action() const noexcept { return action_; }

    static QString describe(Kind kind, Action action)
    {
        QString first;
        switch (kind) {
        case Kind::flowChanged:
            first = QStringLiteral("This flow changed in another window.");
            break;
        case Kind::screenChanged:
            first = QStringLiteral("This screen changed in another window.");
            break;
        case Kind::recordMissing:
            first = QStringLiteral("This flow's record can't be read.");
            break;
        }
        return first + QStringLiteral(" Nothing was %1.").arg(word(action));
    }

private:
    static QString word(Action action)
    {
        switch (action) {
        case Action::deleted:
            return QStringLiteral("deleted");
        case Action::moved:
            return QStringLiteral("moved");
        case Action::duplicated:
            return QStringLiteral("duplicated");
        case Action::reordered:
            return QStringLiteral("reordered");
        case Action::saved:
            return QStringLiteral("saved");
        case Action::reverted:
            return QStringLiteral("reverted");
        case Action::added:
            return QStringLiteral("added");
        case Action::renamed:
            return QStringLiteral("renamed");
        }
        return QString();
    }

    Kind kind_;
    Action action_;
};

}  // namespace zembra
