#pragma once

#include <QString>
#include <Qt>

namespace zembra {

class ScreenEditor;

// The editor's single keys: Escape for the title and the comment input, the arrows to nudge
// the selection or change screen, Space for a clip's playback and letters for the tools.
// Keys with Ctrl, Alt or Meta are left to the editor's shortcuts.
namespace EditorKeys {

struct Press {
    int key = 0;   // Qt::Key
    QString text;  // the characters typed, as the key gives them
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat = false;
};

// True when the editor used the key, which then goes no further. A key it passes on changes
// nothing, so asking again as the key travels up the widgets is harmless.
bool handle(ScreenEditor& editor, const Press& press);

}  // namespace EditorKeys
}  // namespace zembra
