#pragma once

namespace zembra {

// What the drag under way does; chosen when it starts, `none` between drags.
enum class DragMode { none, draw, move, pan, resize, marquee, patchDraw, patchMove, patchResize };

}  // namespace zembra
