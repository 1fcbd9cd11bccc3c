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
    // the screen editor's
    xmark,
    cursor,
    hand,
    rectangle,
    circle,
    clone,
    bubble,
    undo,
    redo,
    trash,
    copy,
    paste,
    zoomOut,
    zoomIn,
    fit,
    eye,
    checkmarkCircle,
    // translation
    translate,
    chevronDown,
    // the library
    plusSquare,
    reveal,
    filter,
    checkmark,
    palette,
    camera,
    eyeSlash,
    folder,
    speakerOn,
    speakerOff,
    record,
    phone,
    addToStack,
    photo,
    arrowRightCircle,
    arrowDownToLine,
    // Figma
    share,
    link,
    warningFill,
    sendToApp,
    // the clip transport
    playFill,
    pauseFill,
};

// The symbol in `color`, sharp at any device pixel ratio up to 3.
QIcon symbolIcon(Symbol symbol, const QColor& color, int size = 16);
// The same, drawn in `disabledColor` while its control is disabled.
QIcon symbolIcon(Symbol symbol, const QColor& color, int size, const QColor& disabledColor);

}  // namespace zembra
