#pragma once

#include <functional>

namespace zembra {

// Runs slow work (reading and frosting pictures, probing clips) away from the main thread.
// The work hands its own result back to the main thread. Tests pass a runner that holds the
// work and runs it when and in the order they choose.
using EditorTaskRunner = std::function<void(std::function<void()> work)>;

// The shared thread pool.
EditorTaskRunner backgroundTaskRunner();

}  // namespace zembra
