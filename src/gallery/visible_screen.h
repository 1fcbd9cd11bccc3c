#pragma once

#include "models/screen_ref.h"

namespace zembra {

// A screen a band shows, with its position in the flow's full screen list.
struct VisibleScreen {
    int offset = 0;
    ScreenRef screen;

    const QString& id() const { return screen.filename; }
    bool operator==(const VisibleScreen&) const = default;
};

}  // namespace zembra
