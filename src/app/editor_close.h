#pragma once

#include <functional>

class QWidget;

namespace zembra {

class RootDialogs;

// Ends the screen editors open over `window` before it closes, asking about unsaved work as an
// editor's own close does ("Save & Close", "Discard changes", "Cancel"). True: none is left and
// the window may go. False: the window stays, for good after Cancel, or until a save (asked
// for, or under way) has ended, when `again` runs (from the event loop) to close it again.
bool closeEditorsOver(QWidget& window, RootDialogs& dialogs, const std::function<void()>& again);

}  // namespace zembra
