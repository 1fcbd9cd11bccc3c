#include "models/uuid_text.h"
#include "storage/empty_flow_creation_error.h"
#include "storage/empty_flow_folder_still_exists_error.h"
#include "storage/empty_flow_rollback_error.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "storage/file_times.h"
#include "storage/flow_move_failure.h"
#include "storage/flow_store.h"
#include "json/json_coding.h"
#include "storage/folder_name.h"
#include "platform/library_paths.h"
#include "storage/nested_error.h"
#include "storage/slug.h"
#include "storage/stale_target_error.h"
#include "storage/store_journal.h"
#include "platform/unsafe_name_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace zembra {
namespace {

// The first name derived from `base` that no entry of `folder` has; a folder that can't be
// listed holds nothing.
QString uniqueLeaf(const QString& base, const QString& folder)
{
    QSet<QString> existing;
    try {
        const QStringList names = FileSystem::entryNames(folder);
        existing = QSet<QString>(names.begin(), names.end());
    } catch (const FileError&) {
    }
    return Slug::uniqueFolderName(base, existing);
}

QString parentPath(const QString& path)
{
    return QFileInfo(path).path();
}

// Undoes the parent folders a creation made: only folders that did not exist before and are
// empty now are removed, the category folder first.
void removeCreatedEmptyParents(const FlowStore& store, const QString& categoryPath, bool categoryExisted,
                               const QString& applicationPath, bool applicationExisted)
{
    const std::pair<const QString&, bool> folders[] = {{categoryPath, categoryExisted},
                                                       {applicationPath, applicationExisted}};
    for (const auto& [path, existed] : folders) {
        if (existed || !FileSystem::exists(path))
            continue;
        if (!FileSystem::entryNames(path).isEmpty())
            continue;
        store.folderRemover(path);
        if (FileSystem::exists(path))
            throw EmptyFlowFolderStillExistsError(path);
    }
}

// The copies keep their files' modification times, so that stamps stored beside them (the
// recognised text of a screen) still match.
void keepModificationTimes(const QString& from, const QString& to, std::error_code& ec)
{
    const fs::path source(from.toStdString());
    for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_symlink() || !it->is_regular_file())
            continue;
        const QString relative = QString::fromStdString(it->path().lexically_relative(source).string());
        const auto stamp = FileTimes::modificationTime(QString::fromStdString(it->path().string()));
        if (!stamp) {
            ec = std::make_error_code(std::errc::io_error);
            return;
        }
        try {
            FileTimes::setModificationTime(to + QLatin1Char('/') + relative, *stamp);
        } catch (const FileError&) {
            ec = std::make_error_code(std::errc::io_error);
            return;
        }
    }
}

// A whole folder copied to a new place; a copy that fails part-way is taken away again.
void copyFolder(const QString& from, const QString& to)
{
    if (FileSystem::exists(to))
        throw FileError(FileError::Kind::writeFailed, to, QStringLiteral("File exists"));
    if (!FileSystem::isDirectory(from))
        throw FileError(FileError::Kind::notFound, from, QStringLiteral("Not a folder"));
    try {
        FileSystem::copyItem(from, to);
    } catch (const FileError&) {
        std::error_code ignored;
        fs::remove_all(fs::path(to.toStdString()), ignored);
        throw;
    }
    std::error_code ec;
    keepModificationTimes(from, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(fs::path(to.toStdString()), ignored);
        throw FileError(FileError::Kind::writeFailed, to, QString::fromStdString(ec.message()));
    }
}

// Every file of `source` arrived with its bytes, nothing else came along, and the record
// written into the copy reads back. Throws FileError otherwise.
void verifyAdoptedCopy(const QString& source, const QString& copy, const QByteArray& record)
{
    const auto files = [](const QString& folder) {
        std::set<QString> names;
        std::error_code ec;
        const fs::path root(QFile::encodeName(folder).toStdString());
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_directory(ec))
                names.insert(QFile::decodeName(it->path().lexically_relative(root).string().c_str()));
        }
        if (ec)
            throw FileError(FileError::Kind::listFailed, folder, QString::fromStdString(ec.message()));
        return names;
    };
    const QString metaName = QStringLiteral("meta.json");
    std::set<QString> expected = files(source);
    expected.insert(metaName);
    const auto differs = [&](const QString& path) {
        return FileError(FileError::Kind::writeFailed, path, QStringLiteral("The copy differs from what was imported"));
    };
    if (files(copy) != expected)
        throw differs(copy);
    for (const QString& name : expected) {
        if (name == metaName)
            continue;
        if (!FileSystem::sameContents(source + QLatin1Char('/') + name, copy + QLatin1Char('/') + name))
            throw differs(copy + QLatin1Char('/') + name);
    }
    const QString recordPath = copy + QLatin1Char('/') + metaName;
    if (FileSystem::readFile(recordPath) != record)
        throw differs(recordPath);
    decodeJson<FlowMeta>(record);
}

}  // namespace

FlowStore::FileCopier FlowStore::defaultFolderCopier()
{
    return [](const QString& from, const QString& to) { copyFolder(from, to); };
}

FlowSummary FlowStore::createEmptyFlow(const std::optional<QString>& application, const QString& name,
                                       const std::optional<QString>& categoryL1, Date date) const
{
    const QString trimmedApplication = application ? application->trimmed() : QString();
    if (trimmedApplication.isEmpty())
        throw EmptyFlowCreationError(EmptyFlowCreationError::Kind::missingApplication);
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty())
        throw EmptyFlowCreationError(EmptyFlowCreationError::Kind::missingName);
    std::optional<QString> category;
    if (categoryL1 && !categoryL1->trimmed().isEmpty())
        category = categoryL1->trimmed();

    const QString rel = relativeParent(trimmedApplication, category);
    const QString categoryPath = root_ + QLatin1Char('/') + rel;
    const QString applicationPath = parentPath(categoryPath);
    const bool categoryExisted = FileSystem::exists(categoryPath);
    const bool applicationExisted = FileSystem::exists(applicationPath);

    QString leaf;
    QString flowPath;
    try {
        directoryCreator(categoryPath, true);
        leaf = uniqueLeaf(Slug::make(trimmedName), categoryPath);
        flowPath = categoryPath + QLatin1Char('/') + leaf;
        directoryCreator(flowPath, false);
    } catch (...) {
        const NestedError creationError = NestedError::current();
        try {
            removeCreatedEmptyParents(*this, categoryPath, categoryExisted, applicationPath, applicationExisted);
        } catch (...) {
            throw EmptyFlowRollbackError(creationError, NestedError::current(), categoryPath);
        }
        creationError.rethrow();
    }

    FlowMeta meta;
    meta.id = newUuidText();
    meta.application = trimmedApplication;
    meta.name = trimmedName;
    meta.categoryL1 = category;
    meta.date = date;
    meta.preservesWhenEmpty = true;
    const QString folderName = rel + QLatin1Char('/') + leaf;
    const FlowSummary created = summary(meta, folderName);

    try {
        writeMeta(meta, folderName);
        appendToIndex(created);
    } catch (...) {
        const NestedError stepError = NestedError::current();
        try {
            folderRemover(flowPath);
        } catch (...) {
            throw EmptyFlowRollbackError(stepError, NestedError::current(), flowPath);
        }
        if (FileSystem::exists(flowPath))
            throw EmptyFlowRollbackError(stepError, NestedError::of(EmptyFlowFolderStillExistsError(flowPath)),
                                         flowPath);
        try {
            removeCreatedEmptyParents(*this, categoryPath, categoryExisted, applicationPath, applicationExisted);
        } catch (...) {
            throw EmptyFlowRollbackError(stepError, NestedError::current(), flowPath);
        }
        stepError.rethrow();
    }
    return created;
}

QString FlowStore::updateFlow(const FlowMeta& meta, const QString& folderName) const
{
    const RecordLock held = lockRecord(folderName);
    JournalRun::recover(*this, {folderName});
    const QString oldPath = folderPath(folderName);
    const QString newParent = relativeParent(meta.application, meta.categoryL1);
    if (newParent == FolderName::parent(folderName)) {
        // One step from the start: a run cut short after the record is finished with its
        // index entry at the next open, so the two never keep different names.
        const std::optional<RecordFile> old = readRecordFile(folderName);
        StoreJournal plan;
        plan.operation = QStringLiteral("updateFlow");
        plan.committed = true;
        plan.records.push_back({relativeFile(folderName, QStringLiteral("meta.json")),
                                old ? std::optional<QByteArray>(old->data) : std::nullopt, encoder().encode(meta),
                                folderName});
        JournalRun run(*this, std::move(plan));
        try {
            recordWriter(run.journal().records.front().after, filePath(folderName, QStringLiteral("meta.json")));
        } catch (...) {
            run.rollBack();
            throw;
        }
        indexStandingChange(summary(meta, folderName));
        run.finish();
        return folderName;
    }

    const QString categoryPath = root_ + QLatin1Char('/') + newParent;
    const QString applicationPath = parentPath(categoryPath);
    const bool categoryExisted = FileSystem::exists(categoryPath);
    const bool applicationExisted = FileSystem::exists(applicationPath);
    // Leaves the library as it was before this call; a failure here has nothing better to report
    // than the error that started it.
    const auto dropCreatedParents = [&] {
        try {
            removeCreatedEmptyParents(*this, categoryPath, categoryExisted, applicationPath, applicationExisted);
        } catch (const std::exception&) {
        }
    };

    // The record as it was goes back with the folder when the run can't finish.
    const std::optional<RecordFile> old = readRecordFile(folderName);
    // A failure is told by the flow as the list shows it, in the folder that holds it.
    const QString shownName = old ? old->meta.name : meta.name;

    QString newPath;
    try {
        directoryCreator(categoryPath, true);
        // The folder keeps its own leaf, not one made again from the flow's name.
        newPath = categoryPath + QLatin1Char('/') + uniqueLeaf(FolderName::leaf(folderName), categoryPath);
    } catch (...) {
        dropCreatedParents();
        FlowMoveFailure::rethrowUnmoved(*this, shownName, folderName);
    }
    const QString name = newParent + QLatin1Char('/') + FolderName::leaf(newPath);

    StoreJournal plan;
    plan.operation = QStringLiteral("updateFlow");
    plan.stage.push_back({folderName, name, true});
    plan.records.push_back({relativeFile(name, QStringLiteral("meta.json")),
                            old ? std::optional<QByteArray>(old->data) : std::nullopt, encoder().encode(meta), name,
                            folderName});
    plan.prune.push_back(folderName);
    std::optional<JournalRun> run;
    try {
        run.emplace(*this, std::move(plan));
        FileSystem::moveItem(oldPath, newPath);
    } catch (...) {
        if (run)
            run->undo();
        dropCreatedParents();
        FlowMoveFailure::rethrow(*this, shownName, folderName, name);
    }

    try {
        run->commit();
        recordWriter(run->journal().records.front().after, filePath(name, QStringLiteral("meta.json")));
        appendToIndex(summary(meta, name));
    } catch (...) {
        // The index still names the old folder: the folder and its record go back where it points.
        if (run->rollBack())
            dropCreatedParents();
        FlowMoveFailure::rethrow(*this, shownName, folderName, name);
    }
    pruneEmptyParents(folderName);
    run->finish();
    return name;
}

QString FlowStore::renameFlow(const QString& folderName, const QString& newName) const
{
    const RecordLock held = lockRecord(folderName);
    JournalRun::recover(*this, {folderName});
    const QString oldPath = folderPath(folderName);
    const QString parent = FolderName::parent(folderName);
    const QString leaf = FolderName::leaf(folderName);
    const QString base = Slug::make(newName);
    if (base == leaf)
        return folderName;

    const QString parentFolder = parent.isEmpty() ? root_ : root_ + QLatin1Char('/') + parent;
    QSet<QString> taken;
    try {
        const QStringList names = FileSystem::entryNames(parentFolder);
        taken = QSet<QString>(names.begin(), names.end());
    } catch (const FileError&) {
    }
    taken.remove(leaf);  // the flow's own folder never blocks its new name
    const QString unique = Slug::uniqueFolderName(base, taken);
    if (unique == leaf)
        return folderName;

    const QString renamed = FolderName::join(parent, unique);
    const QString newPath = parentFolder + QLatin1Char('/') + unique;
    // The index finds the flow by its record: a folder moved without one would be listed nowhere.
    const std::optional<RecordFile> record = readRecordFile(folderName);
    if (!record)
        throw StaleTargetError(StaleTargetError::Kind::recordMissing, StaleTargetError::Action::renamed);

    // The record itself is not written: its index entry follows the folder.
    StoreJournal plan;
    plan.operation = QStringLiteral("renameFlow");
    plan.stage.push_back({folderName, renamed, true});
    plan.records.push_back(
        {relativeFile(renamed, QStringLiteral("meta.json")), record->data, record->data, renamed, folderName});
    std::optional<JournalRun> run;
    try {
        run.emplace(*this, std::move(plan));
        FileSystem::moveItem(oldPath, newPath);
    } catch (...) {
        if (run)
            run->undo();
        FlowMoveFailure::rethrow(*this, record->meta.name, folderName, renamed);
    }
    try {
        run->commit();
        appendToIndex(summary(record->meta, renamed));
    } catch (...) {
        // The index still names the old folder: the folder goes back where it points.
        run->rollBack();
        FlowMoveFailure::rethrow(*this, record->meta.name, folderName, renamed);
    }
    run->finish();
    return renamed;
}

QString FlowStore::adoptFlow(const FlowMeta& meta, const QString& sourceFolder,
                            const std::optional<QString>& replacing) const
{
    if (replacing)
        JournalRun::recover(*this, {*replacing});
    const QString source = QDir::cleanPath(sourceFolder);
    const QString sourceLeaf = QFileInfo(source).fileName();
    if (!LibraryPaths::isSafeFileName(sourceLeaf))
        throw UnsafeNameError(sourceLeaf);

    const QString rel = relativeParent(meta.application, meta.categoryL1);
    const QString categoryPath = root_ + QLatin1Char('/') + rel;
    FileSystem::requireFreeSpace(categoryPath, FileSystem::treeBytes(source));
    directoryCreator(categoryPath, true);
    const QString leaf = uniqueLeaf(sourceLeaf, categoryPath);
    const QString folderName = rel + QLatin1Char('/') + leaf;
    const QString finalPath = categoryPath + QLatin1Char('/') + leaf;
    // The copy is made under a hidden name and only takes the flow's place once it checked out.
    const QString staging = FileSystem::temporaryPath(categoryPath);
    const QString stagingName = rel + QLatin1Char('/') + QFileInfo(staging).fileName();
    const QByteArray record = encoder().encode(meta);

    StoreJournal plan;
    plan.operation = QStringLiteral("adoptFlow");
    // From outside the library: undoing the copy only removes what it made.
    plan.copies.push_back({QString(), stagingName, true});
    plan.install.push_back({stagingName, folderName, true});
    plan.records.push_back({relativeFile(folderName, QStringLiteral("meta.json")), std::nullopt, record, folderName});
    const bool replaces = replacing && *replacing != folderName && !folderName.startsWith(*replacing + QLatin1Char('/'));
    if (replaces) {
        folderPath(*replacing);  // never an escaping name
        plan.removals.push_back(*replacing);
        plan.prune.push_back(*replacing);
    }

    std::optional<JournalRun> run;
    try {
        run.emplace(*this, std::move(plan));
        folderCopier(source, staging);
        recordWriter(record, staging + QStringLiteral("/meta.json"));
        verifyAdoptedCopy(source, staging, record);
        run->commit();
        folderMover(staging, finalPath);
    } catch (...) {
        if (run)
            run->rollBack();
        throw;
    }
    const FlowSummary entry = summary(meta, folderName);
    try {
        appendToIndex(entry);
    } catch (...) {
        const auto flows = loadIndexSnapshotForMutation().index.flows;
        // Only the sync after the rename failed: the index names the copy, which stays.
        if (std::find(flows.begin(), flows.end(), entry) == flows.end()) {
            run->rollBack();
            throw;
        }
    }
    // The index names the copy now: the flow it replaces goes. Should that fail, or the
    // process end meanwhile, the journal stays and the next open finishes the removal.
    if (replaces) {
        try {
            const QString oldPath = folderPath(*replacing);
            if (FileSystem::exists(oldPath))
                folderRemover(oldPath);
        } catch (const std::exception&) {
            return folderName;
        }
        pruneEmptyParents(*replacing);
    }
    run->finish();
    return folderName;
}

void FlowStore::removeDirectory(const QString& path)
{
    if (FileSystem::exists(path))
        FileSystem::removeItem(path);
}

void FlowStore::moveFile(const QString& from, const QString& to)
{
    // One rename that replaces: a failed move leaves the old target in place.
    FileSystem::replaceItem(from, to);
}

void FlowStore::pruneEmptyParents(const QString& folderName) const
{
    if (!LibraryPaths::isSafeRelativePath(folderName))
        return;
    // Never reaches the root itself: its relative path is empty.
    for (QString path = FolderName::parent(folderName); !path.isEmpty(); path = FolderName::parent(path)) {
        QString folder;
        QStringList entries;
        try {
            folder = folderPath(path);
            entries = FileSystem::entryNames(folder);
        } catch (const std::exception&) {
            return;
        }
        if (!entries.isEmpty())
            return;
        try {
            FileSystem::removeItem(folder);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace zembra
