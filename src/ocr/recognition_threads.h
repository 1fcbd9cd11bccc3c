#pragma once

class QThreadPool;

// The threads that read the text of screens. What they find goes back to the main thread,
// which writes it: they write nothing themselves, so the program's end never waits for them
// (a recognition cut off by the end leaves nothing behind, and the next open reads that screen
// again).
namespace zembra::RecognitionThreads {

// The library's indexing pass: one engine per core, as many as memory holds, below the
// interface's priority.
QThreadPool& indexing();
// What a user waits on (the editor's translation overlay), at normal priority.
QThreadPool& onDemand();

// At the program's end, once nothing else runs: true when no recognition is running or queued,
// and the threads are gone; false when some still is, which nothing needs to wait for.
bool settle();

}  // namespace zembra::RecognitionThreads
