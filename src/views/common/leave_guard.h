#pragma once

#include <functional>
#include <optional>

namespace zembra {

// A screen holding work that leaving would lose: asked before the window shows something else
// or closes.
class LeaveGuard {
public:
    virtual ~LeaveGuard() = default;
    // Asks what leaving would lose and changes nothing yet: what leaving then does (the work
    // thrown away, as the user chose; empty when there is nothing to let go), or nullopt when
    // the user keeps the screen. A close that asks several questions runs it only once every
    // one is answered.
    virtual std::optional<std::function<void()>> askToLeave() = 0;
    // Asks, and lets go of the work at once unless the user keeps it. True when the screen may go.
    bool confirmLeave()
    {
        const std::optional<std::function<void()>> leave = askToLeave();
        if (!leave)
            return false;
        if (*leave)
            (*leave)();
        return true;
    }
};

}  // namespace zembra
