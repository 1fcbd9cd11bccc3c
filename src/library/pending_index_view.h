#pragma once

#include "models/library_index.h"
#include "storage/flow_store.h"

namespace zembra::PendingIndexView {

// The flows of `index` as the changes marked made but not yet finished will leave them (their
// journals stay for the next open when a file step keeps failing): a flow taken out of the
// index is gone, and a flow whose record was written into a folder that is already in place
// is listed there. So the library shows each flow where its folder and record are, not where
// the unfinished index still points. Journals that can't be read change nothing.
void apply(const FlowStore& store, LibraryIndex& index);

}  // namespace zembra::PendingIndexView
