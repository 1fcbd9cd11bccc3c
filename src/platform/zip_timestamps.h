#pragma once

#include <QtGlobal>
#include <ctime>
#include <optional>

struct zip;

// Modification times in zip entries, shared by ZipWriter and ZipExtractor. Plain zip keeps
// a DOS time (2 s, local time) and the Info-ZIP extended timestamp (whole seconds); for file
// times that are compared exactly we add a private extra field with seconds and nanoseconds.
namespace zembra::ZipTimestamps {

// Stores `mtime` in every form on the entry at `index`; false when libzip refuses.
bool stamp(zip* archive, quint64 index, const timespec& mtime);
// The entry's time, from the most precise form it carries; absent when none.
std::optional<timespec> read(zip* archive, quint64 index);

}  // namespace zembra::ZipTimestamps
