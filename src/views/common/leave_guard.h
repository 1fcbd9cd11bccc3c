#pragma once

namespace zembra {

// A screen holding work that leaving would lose: asked before the window shows something else
// or closes.
class LeaveGuard {
public:
    virtual ~LeaveGuard() = default;
    // True when the screen may go (the work is saved, thrown away by the user's choice, or none).
    virtual bool confirmLeave() = 0;
};

}  // namespace zembra
