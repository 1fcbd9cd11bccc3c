#pragma once

#include <QtGlobal>
#include <optional>

// How large a picture the process reads. Qt refuses to decode any image of more than 128 MB
// of pixels (about a 5800 × 5800 screenshot), yet a full-page capture of a long screen is
// 3000 × 16000 and more. The limit is raised once, at start, to what the machine can spare.
namespace zembra::ImageLimit {

// Qt's own limit, which is never lowered.
inline constexpr int floorMegabytes = 128;
// One picture never takes more than this, whatever the machine has (16384 × 16384 at 4 bytes).
inline constexpr int ceilingMegabytes = 1024;

// The limit for a machine with `available` bytes free: a quarter of it, so that a picture,
// its frosted copy and the work of blurring it fit together, between floor and ceiling.
int megabytesFor(std::optional<qint64> available);

// Sets QImageReader's allocation limit (which the still codec follows too) from the memory
// available now. Called once at start, before any picture is read.
void apply();

}  // namespace zembra::ImageLimit
