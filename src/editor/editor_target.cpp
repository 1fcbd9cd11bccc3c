/*
 * Keeps a library editor's screens pointing at the files they are now, as other windows change the
 * library. Entries are shared pointers, so a holder of one sees its renames. follow applies a
 * LibraryChange to the folder and file names, arrange reorders entries to a new file list while
 * keeping unlisted ones, and moveInto and erase deal with a screen leaving. A gone screen stays in
 * the list with an empty file.
 */
#include "editor/editor_target.h"

#include "library/library_change.h"

#include <algorithm>

namespace zembra {

EditorTarget::EditorTarget(QString folder, std::optional<QString> flowId, const QStringList& files)
    : folder(std::move(folder)), flowId(std::move(flowId))
{
    for (const QString& file : files)
        screens.push_back(std::make_shared<Screen>(Screen{file, std::nullopt}));
}

std::shared_ptr<EditorTarget::Screen> EditorTarget::at(int i) const
{
    if (screens.empty())
        return nullptr;
    // An index below 0 gives the first screen, and one past the end gives the last.
    return screens.at(size_t(std::clamp(i, 0, int(screens.size()) - 1)));
}

SeenTarget EditorTarget::seenAt(int i) const
{
    SeenTarget seen;
    seen.flowId = flowId;
    // Only a screen still present with a known identity adds to the result; otherwise only the
    // flow id is set.
    if (const auto screen = at(i); screen && !screen->file.isEmpty() && screen->seen)
        seen.screens.emplace(screen->file, *screen->seen);
    return seen;
}

void EditorTarget::follow(const LibraryChange& change, const QString& root)
{
    // A deleted folder marks every screen gone, and no rename or removal is matched.
    if (std::find(change.deletedFolders.begin(), change.deletedFolders.end(), folder) != change.deletedFolders.end()) {
        for (const auto& screen : screens)
            screen->file.clear();
        return;
    }
    // The folder is updated before the prefix below is built from it.
    for (const auto& [from, to] : change.folderMoves) {
        if (from == folder) {
            folder = to;
            break;
        }
    }
    // The screens' files as one simultaneous mapping, as the store renamed and removed them.
    const QString prefix = root + QLatin1Char('/') + folder + QLatin1Char('/');
    // The lambda maps an absolute path to the screen named by the part after the prefix. A path
    // outside the folder, or equal to the prefix, gives null.
    const auto position = [&](const QString& path) -> std::shared_ptr<Screen> {
        if (!path.startsWith(prefix))
            return nullptr;
        const QString file = path.mid(prefix.size());
        if (file.isEmpty())
            return nullptr;
        const auto it = std::find_if(screens.begin(), screens.end(), [&](const auto& s) { return s->file == file; });
        return it == screens.end() ? nullptr : *it;
    };
    // A file renamed into another flow is gone from this one.
    std::vector<std::pair<std::shared_ptr<Screen>, QString>> next;
    // Targets are collected before any is applied, so a swap a→b, b→a finds both screens by their
    // old names. Applying at once would let the second rename find the screen just renamed.
    for (const ThumbEdits::Rename& rename : change.screens.renames) {
        if (auto screen = position(rename.from))
            next.emplace_back(std::move(screen), rename.to.startsWith(prefix) ? rename.to.mid(prefix.size()) : QString());
    }
    std::vector<std::shared_ptr<Screen>> gone;
    for (const QString& removal : change.screens.removals) {
        if (auto screen = position(removal))
            gone.push_back(std::move(screen));
    }
    // Removals come after renames, so a screen both renamed and removed ends gone.
    for (auto& [screen, file] : next)
        screen->file = file;
    for (const auto& screen : gone)
        screen->file.clear();
}

std::vector<int> EditorTarget::arrange(const QStringList& files)
{
    std::vector<std::shared_ptr<Screen>> next;
    std::vector<int> from;
    std::vector<bool> placed(screens.size(), false);
    // Each file takes the first screen with that name. If that screen is already placed, or no
    // screen matches, the file gets a new entry marked −1.
    for (const QString& file : files) {
        const auto it = std::find_if(screens.begin(), screens.end(), [&](const auto& s) { return s->file == file; });
        const auto i = size_t(it - screens.begin());
        if (it != screens.end() && !placed[i]) {
            placed[i] = true;
            next.push_back(*it);
            from.push_back(int(i));
        } else {
            next.push_back(std::make_shared<Screen>(Screen{file, std::nullopt}));
            from.push_back(-1);
        }
    }
    // For old [a, b, c] and files [c, a], the first pass gives [c, a], and b then goes after a:
    // [c, a, b], from [2, 0, 1].
    for (size_t i = 0; i < screens.size(); ++i) {
        if (placed[i])
            continue;
        // Every screen before it is in the new list by now.
        size_t at = 0;
        // The first old screen goes to the front.
        if (i > 0)
            at = size_t(std::find(next.begin(), next.end(), screens[i - 1]) - next.begin()) + 1;
        next.insert(next.begin() + std::ptrdiff_t(at), screens[i]);
        from.insert(from.begin() + std::ptrdiff_t(at), int(i));
    }
    screens = std::move(next);
    return from;
}

void EditorTarget::moveInto(QString folder, std::optional<QString> flowId, const std::shared_ptr<Screen>& screen,
                            const QString& file)
{
    this->folder = std::move(folder);
    this->flowId = std::move(flowId);
    for (const auto& each : screens)
        each->file.clear();
    // Only the moved screen keeps a file, now named within the new folder.
    screen->file = file;
}

void EditorTarget::erase(int i)
{
    // An index outside the list is ignored.
    if (i >= 0 && size_t(i) < screens.size())
        screens.erase(screens.begin() + i);
}

}  // namespace zembra
