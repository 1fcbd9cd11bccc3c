#pragma once

#include "models/flow_meta.h"

#include <QString>
#include <set>

namespace zembra {
class FlowStore;
}

namespace zembra::ListedFlowFiles {

// The files of a flow folder that belong to the flow, relative to the folder: its record and
// recognised text, the screens its record lists with their clone-patch images, the saved
// original of each listed screen (under that screen's own original name only) and their
// thumbnail sidecars. Names that would leave the folder are left out. Anything else lying in
// the folder is no part of the flow.
std::set<QString> of(const FlowMeta& meta);
// The same for the flow folder on disk, where a file under a screen's original name counts only
// when it is that screen's own original (OriginalFiles): a copy another screen left behind
// is no part of the flow.
std::set<QString> inFolder(const FlowStore& store, const QString& folderName, const FlowMeta& meta);

// The folders `files` lie in below the flow folder ("a/b/c" gives "a" and "a/b").
std::set<QString> foldersOf(const std::set<QString>& files);

}  // namespace zembra::ListedFlowFiles
