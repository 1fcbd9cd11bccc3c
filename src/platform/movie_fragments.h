#pragma once

#include <QString>

#include <optional>
#include <vector>

// A fragmented QuickTime movie (a header, then fragment after fragment) that stopped being
// written part-way, by a full disk or a failed write: what of it can still be played.
namespace zembra::MovieFragments {

// Cuts the file back to its last whole fragment and returns the seconds of video it then
// holds; absent when no whole fragment is left (the file is then untouched). Throws
// MediaError or FileError when the file can't be read or cut.
std::optional<double> cutToWholeFragments(const QString& path);
// Where each whole fragment of the file ends, in order; empty when it can't be read.
std::vector<qint64> wholeFragmentEnds(const QString& path);

}  // namespace zembra::MovieFragments
