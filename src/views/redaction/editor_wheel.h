#pragma once

class QWheelEvent;

namespace zembra {

class ScreenEditor;

// A wheel or trackpad scroll handed to the editor as it reads them: a wheel's notches, or the
// points a trackpad (or Ctrl with a wheel) moves by.
void scrollEditor(ScreenEditor& editor, const QWheelEvent& event);

}  // namespace zembra
