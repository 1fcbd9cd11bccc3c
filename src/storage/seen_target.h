#pragma once

#include "storage/file_identity.h"
#include "storage/stale_target_error.h"

#include <QString>
#include <map>
#include <optional>

namespace zembra {

class FlowStore;
struct FlowMeta;

// What the user saw when they chose to act: the flow's record id and the identity each chosen
// screen file had then. Store operations compare it inside the operation, under the flow's
// lock, and change nothing when it no longer holds. Empty parts are not checked.
struct SeenTarget {
    std::optional<QString> flowId;
    std::map<QString, FileIdentity> screens;  // file name -> identity when seen

    bool isEmpty() const { return !flowId && screens.empty(); }

    // Throws StaleTargetError unless the record is there (`meta` set), is the flow seen, and
    // every seen screen is listed and still holds the same bytes.
    void require(const FlowStore& store, const QString& folderName, const FlowMeta* meta,
                 StaleTargetError::Action action) const;
};

}  // namespace zembra
