#include "platform/file_system.h"
#include "storage/file_times.h"
#include "storage/flow_store.h"
#include "storage/original_files.h"
#include "storage/store_journal.h"

#include <QFileInfo>

#include <algorithm>
#include <set>

namespace zembra {
namespace {

// False when the file stays.
bool removeQuietly(const QString& path)
{
    try {
        if (!path.isEmpty() && FileSystem::exists(path))
            FileSystem::removeItem(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Whether the file under the screen's original name is its own, by the record as it is now.
// Without a record that lists the screen nothing is taken from it: the save is refused when it
// is put in place, and whatever it staged from the screen file goes.
bool ownsOriginal(const FlowStore& store, const QString& folderName, const QString& filename)
{
    std::optional<FlowMeta> meta;
    try {
        meta = store.readMetaIfReadable(folderName);
    } catch (const std::exception&) {
    }
    if (!meta)
        return false;
    const auto entry = std::find_if(meta->screens.begin(), meta->screens.end(),
                                    [&](const ScreenRef& s) { return s.filename == filename; });
    return entry != meta->screens.end() && OriginalFiles::ownOriginal(store, folderName, *entry).has_value();
}

}  // namespace

void FlowStore::StagedStill::discard() const
{
    if (original)
        removeQuietly(*original);
    for (const auto& [path, name] : patchImages)
        removeQuietly(path);
    removeQuietly(screen);
}

FlowStore::StagedStill FlowStore::stageCapture(const QString& folderName, const QString& filename) const
{
    const QString screenPath = filePath(folderName, filename);
    const QString originalPath = filePath(folderName, originalFilename(filename));
    StagedStill staged;
    staged.screenWas = FileIdentity::of(screenPath);
    if (FileSystem::exists(originalPath) && ownsOriginal(*this, folderName, filename)) {
        staged.capture = originalPath;
        return staged;
    }
    const QString copy = FileSystem::temporaryPath(root_);
    try {
        fileCopier(screenPath, copy);
    } catch (...) {
        removeQuietly(copy);
        throw;
    }
    // The copy keeps the capture's time, so a revert brings back the capture's identity and not
    // a time that a baked file may share.
    if (const auto stamp = FileTimes::modificationTime(screenPath)) {
        try {
            FileTimes::setModificationTime(copy, *stamp);
        } catch (const std::exception&) {
        }
    }
    staged.original = copy;
    staged.capture = copy;
    return staged;
}

void FlowStore::stageStillFiles(StagedStill& staged, const std::vector<std::pair<QString, QByteArray>>& patchImages,
                                const std::optional<QByteArray>& picture) const
{
    try {
        for (const auto& [name, png] : patchImages) {
            staged.patchImages.emplace_back(FileSystem::temporaryPath(root_), name);
            FileSystem::writeFileAtomically(staged.patchImages.back().first, png);
        }
        staged.screen = FileSystem::temporaryPath(root_);
        if (picture)
            FileSystem::writeFileAtomically(staged.screen, *picture);
        else
            fileCopier(staged.capture, staged.screen);
    } catch (...) {
        staged.discard();
        throw;
    }
}

void FlowStore::keepOriginal(const QString& folderName, const ScreenRef& screen, const StagedStill& staged) const
{
    if (!staged.original || OriginalFiles::ownOriginal(*this, folderName, screen))
        return;
    fileMover(*staged.original, filePath(folderName, originalFilename(screen.filename)));
}

FlowStore::StillSaved FlowStore::saveStillEdits(const QString& folderName, const QString& filename,
                                                const std::optional<std::vector<RedactShape>>& shapes,
                                                const RedactStyle& style, const std::vector<RedactPatch>& patches,
                                                const StagedStill& staged) const
{
    // The staged files go, unless a journal left for the next open still names them.
    struct Discard {
        const StagedStill& staged;
        bool keep = false;
        ~Discard()
        {
            if (!keep)
                staged.discard();
        }
    } discard{staged};

    const RecordLock held = lockRecord(folderName);
    JournalRun::recover(*this, {folderName});
    const QString screenPath = filePath(folderName, filename);
    // Another operation renamed or replaced the screen meanwhile: the picture is not its.
    if (!staged.screenWas || FileIdentity::of(screenPath) != staged.screenWas)
        return StillSaved::screenChanged;

    // An original is kept only for a screen the record lists: any other would be taken for
    // the original of whichever screen later gets the name.
    const std::optional<RecordFile> record = readRecordFile(folderName);
    if (!record) {
        // Which screens it lists can't be told, but the screen file is still the one the copy
        // was taken from: the copy goes where nothing is, for a revert once the record reads.
        const QString originalPath = filePath(folderName, originalFilename(filename));
        if (staged.original && !FileSystem::exists(originalPath))
            fileMover(*staged.original, originalPath);
        return StillSaved::notRecorded;
    }
    FlowMeta meta = record->meta;
    const auto entry = std::find_if(meta.screens.begin(), meta.screens.end(),
                                    [&](const ScreenRef& s) { return s.filename == filename; });
    if (entry == meta.screens.end())
        return StillSaved::notRecorded;
    keepOriginal(folderName, *entry, staged);
    const std::vector<RedactPatch> oldPatches = entry->patches.value_or(std::vector<RedactPatch>{});
    applyEdits(*entry, shapes, style, patches);
    const QByteArray after = encoder().encode(meta);

    const auto relative = [&](const QString& path) { return path.mid(root_.size() + 1); };
    const QString aside = FileSystem::temporaryPath(folderPath(folderName));
    StoreJournal plan;
    plan.operation = QStringLiteral("saveEdits");
    plan.stage.push_back({relative(screenPath), relative(aside)});
    for (const auto& [path, name] : staged.patchImages)
        plan.install.push_back({relative(path), relativeFile(folderName, name)});
    plan.install.push_back({relative(staged.screen), relative(screenPath)});
    plan.records.push_back({relativeFile(folderName, QStringLiteral("meta.json")), record->data, after, folderName});
    plan.removals.push_back(relative(aside));
    std::set<QString> kept;
    for (const RedactPatch& patch : patches)
        kept.insert(patch.file);
    for (const RedactPatch& patch : oldPatches) {
        if (kept.count(patch.file))
            continue;
        try {
            plan.removals.push_back(relative(filePath(folderName, patch.file)));
        } catch (const std::exception&) {
            // A name that would leave the flow folder is not ours to remove.
        }
    }

    JournalRun run(*this, std::move(plan));
    try {
        fileMover(screenPath, aside);
        run.commit();
        for (const auto& move : run.journal().install)
            fileMover(root_ + QLatin1Char('/') + move.from, root_ + QLatin1Char('/') + move.to);
    } catch (...) {
        discard.keep = true;  // while the journal may still name them
        discard.keep = !run.rollBack();
        throw;
    }
    try {
        recordWriter(after, filePath(folderName, QStringLiteral("meta.json")));
        appendToIndex(summary(meta, folderName));
    } catch (const std::exception&) {
        discard.keep = true;
        discard.keep = !run.rollBack();
        return StillSaved::notRecorded;
    }
    // Saved: what follows only tidies up; a file that stays is left to the journal, which the
    // next run or open finishes.
    bool removed = true;
    for (const QString& removal : run.journal().removals)
        removed = removeQuietly(root_ + QLatin1Char('/') + removal) && removed;
    if (removed)
        run.finish();
    return StillSaved::saved;
}

}  // namespace zembra
