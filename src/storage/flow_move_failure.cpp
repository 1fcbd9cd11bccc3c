#include "storage/flow_move_failure.h"

#include "platform/file_error.h"
#include "platform/file_system.h"
#include "storage/flow_store.h"

namespace zembra::FlowMoveFailure {

void rethrow(const FlowStore& store, const QString& flowName, const QString& from)
{
    try {
        throw;
    } catch (const FileError& e) {
        const QString folder = store.folderPath(from);
        if (!FileSystem::isDirectory(folder))
            throw;
        const QString reason = e.reason().isEmpty() ? QString() : QStringLiteral(": %1").arg(e.reason());
        throw e.retold(QStringLiteral("“%1” is still in “%2”%3.").arg(flowName, folder, reason));
    }
}

}  // namespace zembra::FlowMoveFailure
