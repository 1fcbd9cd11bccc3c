/*
 * Rethrows the failure of a flow folder move, retelling a FileError by where the flow is now found
 * on disk. Both functions start with a bare throw, so they must be called from inside a catch
 * block.
 */
#include "storage/flow_move_failure.h"

#include "platform/file_error.h"
#include "platform/file_system.h"
#include "storage/flow_store.h"

namespace zembra::FlowMoveFailure {

void rethrow(const FlowStore& store, const QString& flowName, const QString& from, const QString& to)
{
    try {
        throw;
    } catch (const FileError& e) {
        const QString folder = store.folderPath(from);
        const QString reason = e.reason().isEmpty() ? QString() : QStringLiteral(": %1").arg(e.reason());
        // The source folder still existing means the move never happened or was rolled back, so
        // the message names it.
        if (FileSystem::isDirectory(folder))
            throw e.retold(QStringLiteral("“%1” is still in “%2”%3.").arg(flowName, folder, reason));
        const QString moved = to.isEmpty() ? QString() : store.folderPath(to);
        // An empty `to` skips this check, so such a call can only name `from` or pass the error
        // on.
        if (!moved.isEmpty() && FileSystem::isDirectory(moved))
            throw e.retold(QStringLiteral("“%1” is in “%2” until the library next opens, which puts it back in “%3”%4.")
                               .arg(flowName, moved, folder, reason));
        // In neither folder: the original FileError is rethrown unchanged.
        throw;
    }
}

void rethrowUnmoved(const FlowStore& store, const QString& flowName, const QString& from)
{
    try {
        throw;
    } catch (const FileError& e) {
        throw e.retold(QStringLiteral("“%1” is still in “%2”. %3.").arg(flowName, store.folderPath(from), e.text()));
    }
}

}  // namespace zembra::FlowMoveFailure
