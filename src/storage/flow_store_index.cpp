/*
 * Keeps the library index in step with flow summaries. appendToIndex checks the folder name and
 * settles pending changes for it. Then, under the index lock, it reads the current index, replaces
 * or adds the entry by id, adds a new top category, and writes the whole index back.
 * indexStandingChange does the same, but reports any failure as ChangeWillFinishError.
 */
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "storage/change_will_finish_error.h"
#include "storage/flow_store.h"
#include "platform/library_paths.h"
#include "platform/unsafe_name_error.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace zembra {

FlowStore::IndexSnapshot FlowStore::loadIndexSnapshotForMutation() const
{
    const QString path = indexPath();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int err = errno;
        // A missing index is no error: it reads as an empty snapshot, so the first append starts a
        // fresh index.
        if (err == ENOENT)
            return IndexSnapshot{};
        throw FileError(FileError::Kind::attributesFailed, path, QString::fromLocal8Bit(std::strerror(err)));
    }
    QByteArray data = FileSystem::readFile(path);
    LibraryIndex index = decodeJson<LibraryIndex>(data);
    return IndexSnapshot{std::move(index), std::move(data)};
}

void FlowStore::mergeCategory(LibraryIndex& index, const QString& name)
{
    for (const auto& node : index.categories) {
        if (node.name == name)
            return;
    }
    index.categories.push_back(CategoryNode{name});
}

void FlowStore::appendToIndex(const FlowSummary& summary) const
{
    // An entry is only ever a way into the library: never record one that escapes it.
    if (!LibraryPaths::isSafeRelativePath(summary.folderName))
        throw UnsafeNameError(summary.folderName);

    // Never over a change to that flow still pending; before the index lock, which comes last.
    settlePendingChanges(summary.folderName);
    const RecordLock lock = lockIndex();
    IndexSnapshot snapshot = loadIndexSnapshotForMutation();
    auto& flows = snapshot.index.flows;
    // Entries match by id, so a flow moved to a new folder replaces its entry instead of appearing
    // twice.
    const auto existing = std::find_if(flows.begin(), flows.end(), [&](const FlowSummary& f) { return f.id == summary.id; });
    if (existing != flows.end())
        *existing = summary;
    else
        flows.push_back(summary);
    if (summary.categoryL1)
        mergeCategory(snapshot.index, *summary.categoryL1);

    directoryCreator(root(), true);
    const QByteArray data = encoder().encode(snapshot.index);
    indexWriter(data, indexPath());
}

void FlowStore::indexStandingChange(const FlowSummary& summary) const
{
    try {
        appendToIndex(summary);
    } catch (...) {
        // Any failure, of whatever type, is wrapped, so callers see only ChangeWillFinishError
        // carrying the cause.
        throw ChangeWillFinishError(NestedError::current());
    }
}

}  // namespace zembra
