#include "storage/seen_target.h"

#include "platform/library_paths.h"
#include "platform/unsafe_name_error.h"
#include "storage/flow_store.h"

#include <QSet>

namespace zembra {

void SeenTarget::require(const FlowStore& store, const QString& folderName, const FlowMeta* meta,
                         StaleTargetError::Action action) const
{
    using Kind = StaleTargetError::Kind;
    if (!meta)
        throw StaleTargetError(Kind::recordMissing, action);
    if (flowId && meta->id != *flowId)
        throw StaleTargetError(Kind::flowChanged, action);
    if (screens.empty())
        return;
    // The folder is resolved once: resolving each file's path costs canonical-path look-ups,
    // and a file is only looked at here, never opened.
    const QString folder = store.folderPath(folderName) + QLatin1Char('/');
    QSet<QString> listed;
    for (const ScreenRef& screen : meta->screens)
        listed.insert(screen.filename);
    for (const auto& [filename, identity] : screens) {
        if (!LibraryPaths::isSafeFileName(filename))
            throw UnsafeNameError(filename);
        if (!listed.contains(filename) || FileIdentity::of(folder + filename) != identity)
            throw StaleTargetError(Kind::screenChanged, action);
    }
}

}  // namespace zembra
