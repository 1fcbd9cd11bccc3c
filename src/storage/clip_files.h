#pragma once

#include "storage/file_identity.h"

#include <QString>
#include <optional>

// Which clip files hold a picture, for the play symbol and length of a card (what counts as a
// clip everywhere else is the name alone: isClipName). Only a name ending ".mov" (any case)
// can be one, and nothing else is ever opened. Such a file shows as a clip unless it turns out
// to hold no picture track (a recording of sound alone); one that can't be opened keeps the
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

}  // namespace zembra::ClipFiles
