#include "models/uuid_text.h"
#include "storage/file_system.h"
#include "storage/flow_deletion_cleanup_error.h"
#include "storage/flow_deletion_rollback_error.h"
#include "storage/flow_store.h"
#include "storage/folder_name.h"
#include "storage/nested_error.h"

#include <QFileInfo>

#include <algorithm>

namespace zembra {

void FlowStore::deleteFlow(const QString& folderName) const
{
    // Resolving first means an empty or escaping name can never quarantine the root or
    // anything outside the library.
    const QString flowPath = folderPath(folderName);

    IndexSnapshot snapshot = loadIndexSnapshotForMutation();
    auto& flows = snapshot.index.flows;
    const auto kept = std::remove_if(flows.begin(), flows.end(),
                                     [&](const FlowSummary& f) { return f.folderName == folderName; });
    const bool hadEntry = kept != flows.end();
    flows.erase(kept, flows.end());
    std::optional<QByteArray> newIndex;
    if (hadEntry)
        newIndex = encoder().encode(snapshot.index);

    std::optional<QString> quarantinePath;
    if (FileSystem::exists(flowPath)) {
        const QString parent = QFileInfo(flowPath).path();
        const QString prefix = QLatin1Char('.') + FolderName::leaf(folderName) + QStringLiteral(".deleting-");
        QString candidate;
        do {
            candidate = parent + QLatin1Char('/') + prefix + newUuidText();
        } while (FileSystem::exists(candidate));
        folderMover(flowPath, candidate);
        quarantinePath = candidate;
    }

    if (newIndex) {
        try {
            indexWriter(*newIndex, indexPath());
        } catch (...) {
            if (!quarantinePath)
                throw;
            const NestedError writeError = NestedError::current();
            try {
                folderMover(*quarantinePath, flowPath);
            } catch (...) {
                throw FlowDeletionRollbackError(flowPath, *quarantinePath, writeError, NestedError::current());
            }
            writeError.rethrow();
        }
    }

    if (quarantinePath) {
        try {
            folderRemover(*quarantinePath);
        } catch (...) {
            throw FlowDeletionCleanupError(*quarantinePath, NestedError::current());
        }
    }
    pruneEmptyParents(folderName);
}

bool FlowStore::deleteFlowIfEmpty(const QString& folderName) const
{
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
