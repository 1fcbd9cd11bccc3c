#include "storage/seen_target.h"

#include "storage/flow_store.h"

#include <algorithm>

namespace zembra {

void SeenTarget::require(const FlowStore& store, const QString& folderName, const FlowMeta* meta,
                         StaleTargetError::Action action) const
{
    using Kind = StaleTargetError::Kind;
    if (!meta)
        throw StaleTargetError(Kind::recordMissing, action);
    if (flowId && meta->id != *flowId)
        throw StaleTargetError(Kind::flowChanged, action);
    for (const auto& [filename, identity] : screens) {
        const bool listed = std::any_of(meta->screens.begin(), meta->screens.end(),
                                        [&](const ScreenRef& s) { return s.filename == filename; });
        if (!listed || FileIdentity::of(store.filePath(folderName, filename)) != identity)
            throw StaleTargetError(Kind::screenChanged, action);
    }
}

}  // namespace zembra
