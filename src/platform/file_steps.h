#pragma once

#include <QString>
#include <functional>
#include <optional>

// Every change the file layer makes to the disk passes through here one step at a time, so
// that tests can fail any single step or stop the process after it.
namespace zembra::FileSteps {

enum class Step { create, write, sync, close, rename, syncFolder, remove, makeFolder };

// Called before each step; a positive answer is taken as the errno the step failed with, and
// `skip` passes the step over as if it succeeded (tests that stop processes, where syncing to
// the disk proves nothing, skip the syncs).
using Hook = std::function<int(Step step, const QString& path)>;
inline constexpr int skip = -1;

// Process-wide; set it before the operations it watches start, and clear it after.
void setHook(Hook hook);
// 0 to go ahead, `skip`, or the errno to fail with.
int before(Step step, const QString& path);

const char* name(Step step);

// What the file layer takes as the free space of the file system holding a path; tests make
// a disk look full with it. None: statvfs answers.
using SpaceHook = std::function<qint64(const QString& path)>;
void setSpaceHook(SpaceHook hook);
// The hook's answer, or absent without one.
std::optional<qint64> freeSpace(const QString& path);

}  // namespace zembra::FileSteps
