#include "editor/editor_target.h"

#include "library/library_change.h"

namespace zembra {

void EditorTarget::follow(const LibraryChange& change, const QString& root)
{
    for (const auto& [from, to] : change.folderMoves) {
        if (from == folder) {
            folder = to;
            break;
        }
    }
    // The screens' files as one simultaneous mapping, as the store renamed them.
    const QString prefix = root + QLatin1Char('/') + folder + QLatin1Char('/');
    QStringList next = files;
    for (const ThumbEdits::Rename& rename : change.screens.renames) {
        if (!rename.from.startsWith(prefix) || !rename.to.startsWith(prefix))
            continue;
        const qsizetype at = files.indexOf(rename.from.mid(prefix.size()));
        if (at >= 0)
            next[at] = rename.to.mid(prefix.size());
    }
    files = next;
}

}  // namespace zembra
