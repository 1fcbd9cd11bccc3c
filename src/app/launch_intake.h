#pragma once

namespace zembra {

class ApplicationShell;
class SingleInstance;

// The running program's side of later launches: each opens a main window, except while a quit
// is under way. A launch then waits for the program's end and starts, or gets its window as
// soon as the quit is called off: a quit never closes a window a launch has just opened. While
// the quit asks its questions, a launch learns so, and where the question is.
void takeLaunches(SingleInstance& instance, ApplicationShell& shell);

}  // namespace zembra
