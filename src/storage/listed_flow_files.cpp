/*
 * Lists a flow's own files, relative to its folder, as a sorted set. `listed` does the work for
 * both public calls; they differ only in whether a screen's original counts. `of` trusts every
 * listed original, while `inFolder` asks OriginalFiles whether the file on disk is that screen's
 * own. `foldersOf` then gives the subfolders those names lie in.
 */
#include "storage/listed_flow_files.h"

#include "platform/library_paths.h"
#include "storage/flow_store.h"
#include "storage/original_files.h"
#include "storage/thumbnail_store.h"

#include <functional>

namespace zembra::ListedFlowFiles {

namespace {

std::set<QString> listed(const FlowMeta& meta, const std::function<bool(const ScreenRef&)>& keepsOriginal)
{
    // The record and recognised-text files belong to every flow, even one with no screens.
    std::set<QString> files{QStringLiteral("meta.json"), QStringLiteral("ocr.json")};
    const auto add = [&](const QString& name) {
        if (LibraryPaths::isSafeFileName(name))
            files.insert(name);
    };
    const QString folder = QStringLiteral("f");
    for (const ScreenRef& screen : meta.screens) {
        // A screen with an unsafe name is dropped entirely, along with its original, sidecar and
        // patch images.
        if (!LibraryPaths::isSafeFileName(screen.filename))
            continue;
        add(screen.filename);
        if (keepsOriginal(screen))
            add(FlowStore::originalFilename(screen.filename));
        // sidecarPath takes a path inside a folder, so "f/" is put before the name and cut off
        // again, leaving the sidecar's path relative to the flow folder.
        files.insert(ThumbnailStore::sidecarPath(folder + QLatin1Char('/') + screen.filename).mid(folder.size() + 1));
        for (const RedactPatch& patch : screen.patches.value_or(std::vector<RedactPatch>{}))
            add(patch.file);
    }
    return files;
}

}  // namespace

std::set<QString> of(const FlowMeta& meta)
{
    return listed(meta, [](const ScreenRef&) { return true; });
}

std::set<QString> inFolder(const FlowStore& store, const QString& folderName, const FlowMeta& meta)
{
    return listed(meta, [&](const ScreenRef& screen) {
        return OriginalFiles::ownOriginal(store, folderName, screen).has_value();
    });
}

std::set<QString> foldersOf(const std::set<QString>& files)
{
    std::set<QString> folders;
    for (const QString& file : files) {
        // A slash at index 0 is ignored; "a/b/c" finds slashes at 1 and 3, giving "a" and "a/b".
        for (qsizetype slash = file.indexOf(QLatin1Char('/')); slash > 0;
             slash = file.indexOf(QLatin1Char('/'), slash + 1))
            folders.insert(file.left(slash));
    }
    return folders;
}

}  // namespace zembra::ListedFlowFiles
