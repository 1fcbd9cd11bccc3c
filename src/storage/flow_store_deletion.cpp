#include "models/uuid_text.h"
#include "platform/file_system.h"
#include "storage/change_will_finish_error.h"
#include "storage/flow_deletion_cleanup_error.h"
#include "storage/flow_deletion_rollback_error.h"
#include "storage/flow_store.h"
#include "storage/folder_name.h"
#include "storage/nested_error.h"
#include "storage/slug.h"
#include "storage/store_journal.h"

#include <QFileInfo>

#include <algorithm>

namespace zembra {

namespace {

bool indexWritten(const FlowStore& store, const QByteArray& data)
{
    try {
        return FileSystem::readFile(store.indexPath()) == data;
    } catch (const std::exception&) {
        return false;
    }
}

void finishDeletion(const FlowStore& store, JournalRun& run, const QString& folderName,
                    const std::optional<QString>& quarantinePath)
{
    if (quarantinePath) {
        try {
            store.folderRemover(*quarantinePath);
        } catch (...) {
            // The journal stays: the next open removes what is left.
            throw FlowDeletionCleanupError(*quarantinePath, NestedError::current());
        }
    }
    store.pruneEmptyParents(folderName);
    run.finish();
}

}  // namespace

QString FlowStore::quarantineLeaf(const QString& leaf)
{
    const QString suffix = QStringLiteral(".deleting-") + newUuidText();
    // Names are limited to 255 bytes: a long leaf (an older folder) is shortened.
    return QLatin1Char('.') + Slug::truncated(leaf, 255 - 1 - suffix.toUtf8().size()) + suffix;
}

void FlowStore::deleteFlow(const QString& folderName, const SeenTarget& seen) const
{
    const RecordLock held = lockRecord(folderName);
    JournalRun::recover(*this, {folderName});
    // Resolving first means an empty or escaping name can never quarantine the root or
    // anything outside the library.
    const QString flowPath = folderPath(folderName);
    // Only a flow the user chose: a folder that now holds another is left alone. A flow whose
    // record can't be read is known by its index entry, so that it can still be deleted.
    if (seen.flowId) {
        const std::optional<FlowMeta> meta = readMetaIfReadable(folderName);
        bool same = meta && meta->id == *seen.flowId;
        if (!meta) {
            for (const FlowSummary& flow : loadIndexSnapshotForMutation().index.flows)
                same = same || (flow.folderName == folderName && flow.id == *seen.flowId);
        }
        if (!same)
            throw StaleTargetError(StaleTargetError::Kind::flowChanged, StaleTargetError::Action::deleted);
    }

    const auto unindexed = [&](IndexSnapshot snapshot) -> std::optional<QByteArray> {
        auto& flows = snapshot.index.flows;
        const auto kept = std::remove_if(flows.begin(), flows.end(),
                                         [&](const FlowSummary& f) { return f.folderName == folderName; });
        if (kept == flows.end())
            return std::nullopt;
        flows.erase(kept, flows.end());
        return encoder().encode(snapshot.index);
    };
    const bool hadEntry = unindexed(loadIndexSnapshotForMutation()).has_value();

    StoreJournal plan;
    plan.operation = QStringLiteral("deleteFlow");
    std::optional<QString> quarantinePath;
    if (FileSystem::exists(flowPath)) {
        const QString parent = QFileInfo(flowPath).path();
        QString candidate;
        do {
            candidate = parent + QLatin1Char('/') + quarantineLeaf(FolderName::leaf(folderName));
        } while (FileSystem::exists(candidate));
        quarantinePath = candidate;
        const QString relative = FolderName::join(FolderName::parent(folderName), QFileInfo(candidate).fileName());
        plan.stage.push_back({folderName, relative, true});
        plan.removals.push_back(relative);
    }
    if (hadEntry)
        plan.unindex.push_back(folderName);
    plan.prune.push_back(folderName);

    JournalRun run(*this, std::move(plan));
    try {
        if (quarantinePath)
            folderMover(flowPath, *quarantinePath);
        run.commit();
    } catch (...) {
        run.rollBack();
        throw;
    }

    if (hadEntry) {
        std::optional<QByteArray> newIndex;
        try {
            // Read again: other flows' entries may have changed while the folder moved.
            const RecordLock index = lockIndex();
            newIndex = unindexed(loadIndexSnapshotForMutation());
            if (newIndex)
                indexWriter(*newIndex, indexPath());
        } catch (...) {
            if (newIndex && indexWritten(*this, *newIndex)) {
                // Only syncing failed after the rename: the flow is out of the index, so the
                // deletion goes on rather than leave its folder unreachable.
                return finishDeletion(*this, run, folderName, quarantinePath);
            }
            const NestedError writeError = NestedError::current();
            // With the mark kept, the next open finishes the deletion: the folder stays out.
            try {
                run.uncommit();
            } catch (...) {
                throw ChangeWillFinishError(writeError);
            }
            if (quarantinePath) {
                try {
                    folderMover(*quarantinePath, flowPath);
                } catch (...) {
                    throw FlowDeletionRollbackError(flowPath, *quarantinePath, writeError, NestedError::current());
                }
            }
            run.finish();
            writeError.rethrow();
        }
    }

    finishDeletion(*this, run, folderName, quarantinePath);
}

bool FlowStore::deleteFlowIfEmpty(const QString& folderName) const
{
    const RecordLock held = lockRecord(folderName);
    FlowMeta meta;
    try {
        meta = readMeta(folderName);
    } catch (const std::exception&) {
        return false;
    }
    if (!meta.screens.empty() || meta.preservesWhenEmpty.value_or(false))
        return false;
    deleteFlow(folderName);
    return true;
}

}  // namespace zembra
