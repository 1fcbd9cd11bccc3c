#pragma once

namespace zembra {

// The process's end, once main's work is over: its event loop, windows, preferences and
// application object gone, so everything they write is on disk. Returns `code` for main to
// return when nothing is left running. When a text recognition still runs (an engine stage
// that can't be stopped), the process ends here and now instead: the recognition writes
// nothing, and tearing the program's statics down under it is what must not happen.
int endProgram(int code);

}  // namespace zembra
