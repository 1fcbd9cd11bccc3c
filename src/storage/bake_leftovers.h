#pragma once

#include "storage/flow_store.h"

#include <QString>
#include <vector>

// Clip bakes of earlier builds wrote their hidden ".bake-<UUID>.mov" beside the clip; one cut
// short stayed there. Bakes now stage at the library root, which opening sweeps.
namespace zembra::BakeLeftovers {

bool isBakeName(const QString& name);
// Moves such files out of the flows' folders into the library's set-aside folder: named like
// ours, but nothing proves them unneeded, so they are never deleted. A name the flow's record
// lists stays, as does all of a flow whose record can't be read. Answers how many were moved.
// Any thread.
int setAside(const FlowStore& store, const std::vector<QString>& folderNames);

}  // namespace zembra::BakeLeftovers
