#pragma once

#include <QString>
#include <optional>

// How a clip is told to the user wherever it shows: its length, and a clip with no picture.
namespace zembra::ClipWording {

// "m:ss" of the whole seconds of a clip `seconds` long (minutes not wrapped at 60: 4530 s is
// "75:30"), truncated after rounding to the millisecond, so that a clip cut at a whole second
// reads that second. Absent when under one second or not a finite length.
std::optional<QString> length(double seconds);

// What a clip that holds sound but no picture track shows in place of its picture.
inline QString noPicture() { return QStringLiteral("This clip has no picture."); }

}  // namespace zembra::ClipWording
