#include "platform/file_system.h"
#include "storage/flow_store.h"
#include "storage/original_files.h"
#include "storage/stale_target_error.h"
#include "storage/store_journal.h"

#include <QFileInfo>

#include <algorithm>

namespace zembra {
namespace {

// False when the file stays.
bool removeQuietly(const QString& path)
{
    try {
        if (FileSystem::exists(path))
            FileSystem::removeItem(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void FlowStore::revertScreen(const QString& folderName, const QString& filename,
                             const std::optional<FileIdentity>& seen) const
{
    const QString screenPath = filePath(folderName, filename);
    const QString originalPath = filePath(folderName, originalFilename(filename));
    const RecordLock held = lockRecord(folderName);
    JournalRun::recover(*this, {folderName});
    if (seen && FileIdentity::of(screenPath) != seen)
        throw StaleTargetError(StaleTargetError::Kind::screenChanged, StaleTargetError::Action::reverted);

    const std::optional<RecordFile> record = readRecordFile(folderName);
    if (!record) {
        // Whose the original is can't be told, and there are no edits to clear: the file under
        // the original's name goes back, as it always did, in one rename.
        if (FileSystem::exists(originalPath))
            fileMover(originalPath, screenPath);
        return;
    }
    FlowMeta meta = record->meta;
    const auto entry = std::find_if(meta.screens.begin(), meta.screens.end(),
                                    [&](const ScreenRef& s) { return s.filename == filename; });
    // A screen the record doesn't list has neither edits nor an original of its own.
    if (entry == meta.screens.end())
        return;
    const bool putBack = OriginalFiles::ownOriginal(*this, folderName, *entry).has_value();
    const std::vector<RedactPatch> patches = entry->patches.value_or(std::vector<RedactPatch>{});
    applyEdits(*entry, std::nullopt, std::nullopt, std::nullopt);
    const QByteArray after = encoder().encode(meta);
    if (!putBack && after == record->data)
        return;

    // The screen's edited bytes step aside first, so that a run cut short before the commit
    // puts them back, and one cut short after it puts the original in their place.
    const QString aside = FileSystem::temporaryPath(folderPath(folderName));
    const QString asideName = relativeFile(folderName, QFileInfo(aside).fileName());
    StoreJournal plan;
    plan.operation = QStringLiteral("revertScreen");
    if (putBack) {
        plan.stage.push_back({relativeFile(folderName, filename), asideName});
        plan.install.push_back({relativeFile(folderName, originalFilename(filename)), relativeFile(folderName, filename)});
        plan.removals.push_back(asideName);
    } else {
        plan.committed = true;
    }
    plan.records.push_back({relativeFile(folderName, QStringLiteral("meta.json")), record->data, after, folderName});
    for (const RedactPatch& patch : patches) {
        try {
            filePath(folderName, patch.file);  // a name that would leave the flow folder is not ours
            plan.removals.push_back(relativeFile(folderName, patch.file));
        } catch (const std::exception&) {
        }
    }

    JournalRun run(*this, std::move(plan));
    try {
        if (putBack) {
            fileMover(screenPath, aside);
            run.commit();
            fileMover(originalPath, screenPath);
        }
        recordWriter(after, filePath(folderName, QStringLiteral("meta.json")));
    } catch (...) {
        run.rollBack();
        throw;
    }
    // Reverted: what follows only tidies up; a file that stays is left to the journal, which
    // the next run or open finishes.
    bool removed = true;
    for (const QString& removal : run.journal().removals)
        removed = removeQuietly(root_ + QLatin1Char('/') + removal) && removed;
    if (removed)
        run.finish();
}

}  // namespace zembra
