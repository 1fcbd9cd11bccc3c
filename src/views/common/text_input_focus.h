#pragma once

class QWidget;

namespace zembra {

// Whether the keyboard focus of `widget`'s window is in a field the user types into; such a
// window's own single keys and scroll gestures then leave the field alone.
bool textInputFocused(const QWidget& widget);

}  // namespace zembra
