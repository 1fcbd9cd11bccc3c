#pragma once

#include "storage/file_identity.h"
#include "storage/seen_target.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace zembra {

struct LibraryChange;

// The flow and screen files a library editor works on, as they are now: renames, removals and
// folder moves made in other windows are followed, so every action reaches the screen the user
// sees, or none.
struct EditorTarget {
    struct Screen {
        QString file;  // empty: the screen is gone (deleted or moved out elsewhere)
        // The file's identity when the editor loaded it (or last saved it).
        std::optional<FileIdentity> seen;
    };

    QString folder;
    std::optional<QString> flowId;  // the record's id when the editor opened
    // Shared, so an answer that comes back later finds its screen wherever it went.
    std::vector<std::shared_ptr<Screen>> screens;

    EditorTarget(QString folder, std::optional<QString> flowId, const QStringList& files);

    // The screen at `i`, limited to the list; null for an empty list.
    std::shared_ptr<Screen> at(int i) const;
    // What the user saw of the screen at `i`, for the store to check.
    SeenTarget seenAt(int i) const;
    // `root` is the library folder the change's paths start with. Removed screens stay in the
    // list, marked gone, until erase() drops them.
    void follow(const LibraryChange& change, const QString& root);
    // Puts the screens in the flow's order (its files, as its record lists them now): screens
    // that joined it get entries, and those it no longer lists stay after the screen they
    // followed. Returns each entry's position before, or -1 for one that joined.
    std::vector<int> arrange(const QStringList& files);
    // `screen` went to `file` of another flow, which the editor follows: the screens of the flow
    // it left are gone from it.
    void moveInto(QString folder, std::optional<QString> flowId, const std::shared_ptr<Screen>& screen,
                  const QString& file);
    void erase(int i);
};

}  // namespace zembra
