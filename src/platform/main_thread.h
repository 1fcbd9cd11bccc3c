#pragma once

#include <functional>

namespace zembra {

// Runs work on the application's main thread and waits for it, from any thread. On the main
// thread itself it runs at once. An exception of the work is rethrown to the caller.
// Never call it from a thread the main thread is blocked on.
class MainThread {
public:
    static void call(const std::function<void()>& work);
};

}  // namespace zembra
