#include "app/editor_close.h"

#include "app/root_dialogs.h"
#include "editor/screen_editor.h"
#include "views/redaction/screen_editor_window.h"

#include <QPointer>
#include <QTimer>
#include <memory>

namespace zembra {

bool closeEditorsOver(QWidget& window, RootDialogs& dialogs, const std::function<void()>& again)
{
    const QPointer<QWidget> self(&window);
    // After the editor's own work: nothing of it is on the stack when the window goes.
    const auto closeAgain = [self, again] {
        if (self)
            QTimer::singleShot(0, self.data(), again);
    };
    for (ScreenEditorWindow* shown : window.findChildren<ScreenEditorWindow*>()) {
        if (!shown->isVisible())
            continue;  // closed already, on its way out
        const QPointer<ScreenEditorWindow> open(shown);
        ScreenEditor& editor = shown->editor();
        if (editor.working()) {
            // A save runs, which the editor won't leave: the close comes again once it ends.
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = QObject::connect(&editor, &ScreenEditor::workingChanged, &window, [once, closeAgain](bool working) {
                if (working)
                    return;
                QObject::disconnect(*once);
                closeAgain();
            });
            return false;
        }
        if (!editor.hasUnsavedChanges()) {
            editor.attemptClose();
            continue;
        }
        RootDialogs::Alert question;
        question.message = ScreenEditor::unsavedChangesText();
        question.buttons = {QStringLiteral("Save & Close"), QStringLiteral("Discard changes"), QStringLiteral("Cancel")};
        question.destructive = 1;
        question.warning = false;
        const int answer = dialogs.alert(&window, question);
        // The question's loop may have seen the editor or the window go.
        if (!open || !self || !open->isVisible())
            return false;
        if (answer == 1) {
            open->editor().closeDiscarding();
            continue;
        }
        if (answer != 0)
            return false;
        // Closed once the edits are stored; a save that fails leaves both open, and says why.
        open->editor().save([open, closeAgain] {
            if (open)
                open->editor().attemptClose();
            closeAgain();
        });
        return false;
    }
    return true;
}

}  // namespace zembra
