#pragma once

#include "storage/file_identity.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zembra {

struct LibraryChange;

// The flow and screen files a library editor works on, as they are now: renames and folder
// moves made in other windows are followed, so a save reaches the screen the user sees.
struct EditorTarget {
    QString folder;
    QStringList files;
    // Each still's file identity when the editor loaded it (or last saved it).
    std::vector<std::optional<FileIdentity>> seen;

    // `root` is the library folder the change's paths start with.
    void follow(const LibraryChange& change, const QString& root);
};

}  // namespace zembra
