#pragma once

// Tesseract splits one recognition over OpenMP threads. With one engine per core that
// oversubscribes the machine many times over, and a loaded machine then takes minutes per
// screen. OMP_THREAD_LIMIT cannot help from inside the process: the OpenMP runtime reads it
// when it is loaded, before main.
namespace zembra::OpenMPThreads {

// Makes every OpenMP parallel region started from the calling thread run on that thread
// alone. Nothing happens when no OpenMP runtime is loaded.
void keepOnCallingThread();

}  // namespace zembra::OpenMPThreads
