#pragma once

#include <QString>
#include <functional>

// Every change the file layer makes to the disk passes through here one step at a time, so
// that tests can fail any single step or stop the process after it.
namespace zembra::FileSteps {

enum class Step { create, write, sync, close, rename, syncFolder, remove, makeFolder };

// Called before each step; a non-zero answer is taken as the errno the step failed with.
using Hook = std::function<int(Step step, const QString& path)>;

// Process-wide; set it before the operations it watches start, and clear it after.
void setHook(Hook hook);
// 0 to go ahead, else the errno to fail with.
int before(Step step, const QString& path);

const char* name(Step step);

}  // namespace zembra::FileSteps
