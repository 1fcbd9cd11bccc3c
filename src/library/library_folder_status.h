#pragma once

#include <QString>
#include <optional>

namespace zembra {

// Whether a library folder can be opened, and if not, what to tell the user.
struct LibraryFolderProblem {
    enum class Kind { missing, notAFolder, unreadable };
    Kind kind;
    QString path;

    // One sentence naming the folder and what is wrong with it.
    QString text() const;

    // Nothing when `path` is a folder this user can list and enter.
    static std::optional<LibraryFolderProblem> check(const QString& path);
};

}  // namespace zembra
