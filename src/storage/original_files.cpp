/*
 * Decides which kept ".orig" files truly belong to the screens a flow's record lists.
 * `ownOriginal` checks a single screen: the file must exist, and either the record holds edits for
 * the screen or the bytes still match. `belongsToListedScreen` applies that check to one folder
 * entry. `unlisted` works by name alone, picking originals of numbered screens the record doesn't
 * list. All three judge an original only by its name, using FlowStore::originalFilename and
 * FileNameParts.
 */
#include "storage/original_files.h"

#include "platform/file_system.h"
#include "storage/file_name_parts.h"
#include "storage/flow_store.h"

#include <QSet>

#include <algorithm>

namespace zembra::OriginalFiles {
namespace {

bool hasEdits(const ScreenRef& screen)
{
    // A screen counts as edited when it has at least one redaction or one patch; an empty list
    // counts as no edits.
    return (screen.redactions && !screen.redactions->empty()) || (screen.patches && !screen.patches->empty());
}

// The screen name an original's name stands for: "07.orig.mov" -> "07.mov", "07.orig" -> "07";
// absent for any other name.
std::optional<QString> screenNameOf(const QString& name)
{
    const QLatin1String mark(".orig");
    // A name with no extension, e.g. "07.orig" gives "07"; the bare name ".orig" gives nothing.
    if (name.endsWith(mark))
        return name.size() > mark.size() ? std::optional<QString>(name.chopped(mark.size())) : std::nullopt;
    const auto [stem, ext] = FileNameParts::split(name);
    // For "07.orig.mov" the stem is "07.orig" and the extension "mov", giving "07.mov".
    if (!ext || !stem.endsWith(mark) || stem.size() == mark.size())
        return std::nullopt;
    return stem.chopped(mark.size()) + QLatin1Char('.') + *ext;
}

bool isNumber(const QString& text)
{
    // Only ASCII digits count, since isDigit alone would also accept digits from other scripts.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

// Every file name the record gives a screen, its original or its patch images.
QSet<QString> listedFiles(const FlowMeta& meta)
{
    QSet<QString> listed;
    for (const ScreenRef& screen : meta.screens) {
        listed.insert(screen.filename);
        for (const RedactPatch& patch : screen.patches.value_or(std::vector<RedactPatch>{}))
            listed.insert(patch.file);
    }
    return listed;
}

}  // namespace

std::optional<QString> ownOriginal(const FlowStore& store, const QString& folderName, const ScreenRef& screen)
{
    QString screenPath;
    QString original;
    // A name the store refuses to resolve gives no original.
    try {
        screenPath = store.filePath(folderName, screen.filename);
        original = store.filePath(folderName, FlowStore::originalFilename(screen.filename));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!FileSystem::exists(original))
        return std::nullopt;
    // An edited screen's file is expected to differ from its original, so existing is enough.
    if (hasEdits(screen))
        return original;
    // A comparison that fails falls through and keeps the original.
    try {
        if (!FileSystem::sameContents(screenPath, original))
            return std::nullopt;
    } catch (const std::exception&) {
    }
    return original;
}

bool belongsToListedScreen(const FlowStore& store, const QString& folderName, const FlowMeta& meta,
                           const QString& name)
{
    // A file the record lists as a screen or patch is never an original, even when it is named
    // like one.
    if (listedFiles(meta).contains(name))
        return false;
    for (const ScreenRef& screen : meta.screens) {
        // The first screen whose original name matches decides the answer.
        if (FlowStore::originalFilename(screen.filename) == name)
            return ownOriginal(store, folderName, screen).has_value();
    }
    return false;
}

QStringList unlisted(const FlowMeta& meta, const QStringList& names)
{
    const QSet<QString> listed = listedFiles(meta);
    QSet<QString> originals;
    for (const ScreenRef& screen : meta.screens)
        originals.insert(FlowStore::originalFilename(screen.filename));
    QStringList strays;
    for (const QString& name : names) {
        const std::optional<QString> screen = screenNameOf(name);
        // For example, "07.orig.mov" is a stray unless the record lists it, or lists a screen
        // "07.mov". A name like "notes.orig.txt" never counts, because its stem is not a number.
        if (!screen || !isNumber(FileNameParts::stem(*screen)) || listed.contains(name) || originals.contains(name))
            continue;
        strays.push_back(name);
    }
    return strays;
}

}  // namespace zembra::OriginalFiles
