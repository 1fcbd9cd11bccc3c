#pragma once

#include "models/library_index.h"
#include "storage/flow_store.h"

#include <optional>

namespace zembra::PendingIndexView {

// The flows of `index` as the disk holds them while changes are left for the next open (their
// journals stay when a file step keeps failing): a flow whose folder was moved aside is listed
// where it lies; of a change marked made, a flow taken out of the index is gone, and a flow
// whose record was written into a folder that is already in place is listed there. So the
// library shows each flow where its folder and record are, not where the unfinished index
// still points. A copy marked made but not yet put in place is listed where it lies, read from
// there. Journals that can't be read change nothing.
void apply(const FlowStore& store, LibraryIndex& index);

// Where a change marked made puts the folder `folderName` lies in (a copy listed where it
// lies), once it is finished; absent when none does.
std::optional<QString> destination(const FlowStore& store, const QString& folderName);

}  // namespace zembra::PendingIndexView
