#pragma once

namespace zembra::BackgroundPriority {

// Lowers the calling worker thread below the interface's, once per thread: on a machine with
// few cores the window's own work comes first. (Qt's thread priorities other than idle change
// nothing under Linux's normal scheduling.)
void lowerCallingThread();

}  // namespace zembra::BackgroundPriority
