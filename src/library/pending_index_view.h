#pragma once

#include "models/library_index.h"
#include "storage/flow_store.h"

namespace zembra::PendingIndexView {

// The flows of `index` as the disk holds them while changes are left for the next open (their
// journals stay when a file step keeps failing): a flow whose folder was moved aside is listed
// where it lies; of a change marked made, a flow taken out of the index is gone, and a flow
// whose record was written into a folder that is already in place is listed there. So the
// library shows each flow where its folder and record are, not where the unfinished index
// still points. Journals that can't be read change nothing.
void apply(const FlowStore& store, LibraryIndex& index);

}  // namespace zembra::PendingIndexView
