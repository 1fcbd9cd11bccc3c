#pragma once

#include <QPointer>
#include <functional>
#include <vector>

class QObject;
class QWidget;

namespace zembra {

class RootDialogs;
class ScreenEditorWindow;

// What a close, or a quit of every window, is to do with the work it would lose, gathered
// before any of it is done: each open editor closes, saves then closes, or drops its unsaved
// work; each capture session under way is thrown away. All the questions come first, window by
// window, so a Cancel at any of them leaves every editor and session as it was.
class CloseAnswers {
public:
    // Asks the editors over `window` about their unsaved work, as an editor's own close does
    // ("Save & Close", "Discard changes", "Cancel"), and keeps the answers. False after a Cancel,
    // or when the window went while it asked.
    bool askEditorsOver(QWidget& window, RootDialogs& dialogs);
    // Keeps what leaving a screen does once everything is answered (nothing when empty).
    void addLeave(std::function<void()> leave);
    // Carries out every answer, the saves first. True when all is done. False while saves run:
    // once every one of them has stored its work, the rest is carried out and `then` runs (from
    // the event loop, while `context` lives). After a failed save none of it is, its editor
    // stays open and says why, and `calledOff` runs once the last save has ended.
    bool carryOut(QObject& context, const std::function<void()>& then, const std::function<void()>& calledOff = {});

private:
    enum class Act { close, save, discard };
    struct EditorAnswer {
        QPointer<ScreenEditorWindow> editor;
        Act act;
    };

    // Closes the editors answered so, drops the work of those answered so and leaves the screens.
    void closeAndDiscard();

    std::vector<EditorAnswer> editors_;
    std::vector<std::function<void()>> leaves_;
};

// Whether an editor over `window` is saving, which a close waits for before it asks anything:
// then `again` runs (from the event loop) once that save has ended.
bool waitForEditorSave(QWidget& window, const std::function<void()>& again);

}  // namespace zembra
