/*
 * Maps screens through file edits given as paths under root: a rename first, else a removal, then
 * the folder moves and deletions of a LibraryChange. Paths are built as root/folder/file and
 * matched exactly, and rename targets are split back into folder and file relative to root.
 */
#include "gallery/screen_renames.h"

#include "library/library_change.h"

namespace zembra {

ScreenRenames::ScreenRenames(const ThumbEdits& edits, const QString& root)
    : prefix_(root + QLatin1Char('/')), removed_(edits.removals.begin(), edits.removals.end())
{
    for (const ThumbEdits::Rename& rename : edits.renames)
        renamed_.insert(rename.from, rename.to);
}

ScreenRenames::ScreenRenames(const LibraryChange& change, const QString& root) : ScreenRenames(change.screens, root)
{
    for (const auto& [from, to] : change.folderMoves)
        movedFolders_.insert(from, to);
    deletedFolders_ = QSet<QString>(change.deletedFolders.begin(), change.deletedFolders.end());
}

std::optional<ScreenID> ScreenRenames::after(const ScreenID& id) const
{
    const QString path = prefix_ + id.folder + QLatin1Char('/') + id.filename;
    const auto it = renamed_.constFind(path);
    ScreenID now = id;
    // A rename of a path takes precedence over a removal of the same path.
    if (it != renamed_.cend()) {
        // A rename target outside the root counts as gone.
        if (!it->startsWith(prefix_))
            return std::nullopt;
        const QString relative = it->mid(prefix_.size());
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        // The last slash splits folder from file: "a/b/x.png" gives folder "a/b"; no folder part
        // gives nothing.
        if (slash <= 0)
            return std::nullopt;
        now = ScreenID{relative.left(slash), relative.mid(slash + 1)};
    } else if (removed_.contains(path)) {
        return std::nullopt;
    }
    // Folder moves and deletions apply to the folder after any file rename.
    const std::optional<QString> folder = folderAfter(now.folder);
    if (!folder)
        return std::nullopt;
    now.folder = *folder;
    return now;
}

std::optional<QString> ScreenRenames::folderAfter(const QString& folder) const
{
    if (deletedFolders_.contains(folder))
        return std::nullopt;
    // A folder not moved keeps its name.
    return movedFolders_.value(folder, folder);
}

ScreenRenames::Chosen ScreenRenames::after(const QSet<ScreenID>& ids, const QHash<ScreenID, FileIdentity>& seen) const
{
    Chosen now;
    for (const ScreenID& id : ids) {
        if (const std::optional<ScreenID> moved = after(id)) {
            now.ids.insert(*moved);
            // The identity is looked up under the old id and stored under the new one.
            if (const auto it = seen.constFind(id); it != seen.cend())
                now.seen.insert(*moved, *it);
        }
    }
    return now;
}

}  // namespace zembra
