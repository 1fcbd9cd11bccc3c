/*
 * Builds a FlowStore around a cleaned root and supplies its default file operations, path
 * resolution, record locks and meta.json reading and writing. The default operations wrap
 * FileSystem calls, and paths come from LibraryPaths, which rejects names that escape. Locks are
 * keyed by resolved paths, so every caller locking the same flow takes the same key. Writing meta
 * settles any journaled change left pending for that flow, then encodes and writes through
 * recordWriter.
 */
#include "storage/flow_store.h"
#include "storage/store_journal.h"

#include "models/flow_meta.h"
#include "platform/file_system.h"
#include "platform/library_paths.h"
#include "storage/slug.h"

#include <QDir>

namespace zembra {

FlowStore::FlowStore(QString root, IndexWriter indexWriter, FolderMover folderMover, FolderRemover folderRemover,
                     DirectoryCreator directoryCreator)
    : indexWriter(std::move(indexWriter)),
      folderMover(std::move(folderMover)),
      folderRemover(std::move(folderRemover)),
      directoryCreator(std::move(directoryCreator)),
      root_(QDir::cleanPath(std::move(root)))
{
}

FlowStore::IndexWriter FlowStore::defaultIndexWriter()
{
    return [](const QByteArray& data, const QString& path) { FileSystem::writeFileAtomically(path, data); };
}

FlowStore::FolderMover FlowStore::defaultFolderMover()
{
    return [](const QString& from, const QString& to) { FileSystem::moveItem(from, to); };
}

FlowStore::FolderRemover FlowStore::defaultFolderRemover()
{
    return [](const QString& path) { FileSystem::removeItem(path); };
}

FlowStore::DirectoryCreator FlowStore::defaultDirectoryCreator()
{
    return [](const QString& path, bool intermediates) { FileSystem::createDirectory(path, intermediates); };
}

const JsonEncoder& FlowStore::encoder()
{
    // A function-local static: built once on the first call, then shared by every later caller.
    static const JsonEncoder shared;
    return shared;
}

QString FlowStore::relativeParent(const std::optional<QString>& application, const std::optional<QString>& categoryL1)
{
    const auto part = [](const std::optional<QString>& name) {
        // A missing or empty name falls back to "uncategorized": no application with category
        // "Login" gives slug("uncategorized") + "/" + slug("Login").
        return Slug::make(name && !name->isEmpty() ? *name : QStringLiteral("uncategorized"));
    };
    return part(application) + QLatin1Char('/') + part(categoryL1);
}

QString FlowStore::indexPath() const
{
    return root_ + QStringLiteral("/index.json");
}

QString FlowStore::folderPath(const QString& folderName) const
{
    return LibraryPaths::resolveFolder(root_, folderName);
}

QString FlowStore::filePath(const QString& folderName, const QString& filename) const
{
    return LibraryPaths::resolveFile(folderPath(folderName), filename);
}

QString FlowStore::recordKey(const QString& folderName) const
{
    try {
        return folderPath(folderName);
    } catch (const std::exception&) {
        return root_ + QLatin1Char('/') + folderName;
    }
}

RecordLock FlowStore::lockRecord(const QString& folderName) const
{
    return RecordLock(recordKey(folderName));
}

RecordLock FlowStore::lockRecords(const QString& first, const QString& second) const
{
    return RecordLock(recordKey(first), recordKey(second));
}

RecordLock FlowStore::lockIndex() const
{
    return RecordLock(indexPath());
}

FlowMeta FlowStore::readMeta(const QString& folderName) const
{
    return decodeJson<FlowMeta>(FileSystem::readFile(filePath(folderName, QStringLiteral("meta.json"))));
}

void FlowStore::writeMeta(const FlowMeta& meta, const QString& folderName) const
{
    // Settling first keeps this write from landing under a change that recovery would later finish
    // or undo over it.
    settlePendingChanges(folderName);
    const QByteArray data = encoder().encode(meta);
    recordWriter(data, filePath(folderName, QStringLiteral("meta.json")));
}

void FlowStore::settlePendingChanges(const QString& folderName) const
{
    JournalRun::recover(*this, {folderName});
}

FlowSummary FlowStore::summary(const FlowMeta& meta, const QString& folderName)
{
    return FlowSummary{meta.id,   meta.application, meta.name, folderName, meta.categoryL1,
                       meta.date, static_cast<qint64>(meta.screens.size())};
}

}  // namespace zembra
