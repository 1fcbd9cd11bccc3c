#pragma once

#include <QColor>
#include <QIcon>

namespace zembra {

// The few symbols the window's controls show, drawn here so they look the same on every
// desktop (icon themes vary, and the offscreen platform has none).
enum class Symbol {
    scope,
    plus,
    grid,
    search,
    sidebar,
    translate,
    chevronDown,
    plusSquare,
    reveal,
    trash,
    filter,
    xmark,
    checkmark,
    photo,
    arrowRightCircle,
};

// The symbol in `color`, sharp at any device pixel ratio up to 3.
QIcon symbolIcon(Symbol symbol, const QColor& color, int size = 16);

}  // namespace zembra
