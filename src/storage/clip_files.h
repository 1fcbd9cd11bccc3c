#pragma once

#include "models/media_counts.h"
#include "models/screen_ref.h"
#include "storage/file_identity.h"

#include <QString>
#include <optional>
#include <vector>

namespace zembra {
class FlowStore;
}

// Which screen files are clips. The name decides first: only a name ending ".mov" (any case)
// can be one, and nothing else is ever opened. Such a file is a clip unless it turns out to
// hold no picture track (a recording of sound alone); one that can't be opened keeps the
// name's word. Answers are remembered by the file's identity, so a library's clips are probed
// once per version of each. Safe from any thread.
namespace zembra::ClipFiles {

// The name's word alone: no file is touched.
bool hasClipName(const QString& path);

// Probes the file when its answer is not known yet: for background work.
bool isClip(const QString& path);

// What is known without opening the file (for the main thread): a probe's remembered answer
// for this identity, else the name's word.
bool looksLikeClip(const QString& path, const std::optional<FileIdentity>& identity);

// The stills and clips of a flow's screens in `folderName`: by their names alone, as
// MediaCounts::of counts them (the media filters and the editor tell a clip so too); no file
// is opened, whatever `probe` says.
MediaCounts counts(const FlowStore& store, const QString& folderName, const std::vector<ScreenRef>& screens,
                   bool probe);

}  // namespace zembra::ClipFiles
