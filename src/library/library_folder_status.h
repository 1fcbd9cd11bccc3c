#pragma once

#include "platform/library_lock.h"

#include <QString>
#include <optional>

namespace zembra {

// Whether a library folder can be opened, and if not, what to tell the user.
struct LibraryFolderProblem {
    enum class Kind {
        missing,
        notAFolder,
        unreadable,
        inUse,          // another program has the library open
        inUseUnchecked  // the file system can't tell whether the program on another machine still has it
    };
    Kind kind;
    QString path;
    std::optional<LibraryLockOwner> owner;  // who has it, where its lock file says

    // One sentence naming the folder and what is wrong with it.
    QString text() const;
    // What the user can do about it, and for a library in use who has it since when.
    QString hint() const;
    bool isInUse() const { return kind == Kind::inUse || kind == Kind::inUseUnchecked; }

    // Nothing when `path` is a folder this user can list and enter.
    static std::optional<LibraryFolderProblem> check(const QString& path);
    static LibraryFolderProblem inUse(const QString& path, const LibraryLock::Refused& refused);
};

}  // namespace zembra
