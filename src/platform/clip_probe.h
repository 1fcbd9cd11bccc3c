#pragma once

#include <QString>
#include <optional>

// Whether a QuickTime file holds a picture track, read from its track list alone (no stream
// analysis, no decoding): a few reads of the file's header. Safe from any thread.
namespace zembra::ClipProbe {

// True when the file has a video track (cover art does not count), false when it has none
// (a recording of sound only); absent when the file can't be opened as a movie.
std::optional<bool> hasVideoTrack(const QString& path);

// The length in seconds of a movie that holds a sound track and no picture track, as its
// header gives it (the sound track's, else the movie's); absent for any other file and for a
// length that isn't known.
std::optional<double> soundOnlyLength(const QString& path);

}  // namespace zembra::ClipProbe
