#include "app/close_answers.h"

#include "app/root_dialogs.h"
#include "editor/screen_editor.h"
#include "views/redaction/screen_editor_window.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>
#include <utility>

namespace zembra {
namespace {

// The saves one close started: the close goes on once the last has ended, if none failed.
struct SaveCount {
    int running = 1;  // held by the close itself until it has started them all
    bool failed = false;

    // True when this was the last to end and every one stored its work.
    bool end(bool stored)
    {
        failed = failed || !stored;
        return --running == 0 && !failed;
    }
};

// Saves the editor's work, then closes it; `ended` learns, once, whether the work was stored.
// A save that fails leaves the editor open with its reason, as its own "Save & Close" does.
void saveThenClose(const QPointer<ScreenEditorWindow>& open, const std::function<void(bool stored)>& ended)
{
    auto stored = std::make_shared<bool>(false);
    auto over = std::make_shared<bool>(false);
    const auto end = [stored, over, ended] {
        if (std::exchange(*over, true))
            return;
        ended(*stored);
    };
    open->editor().save([open, stored] {
        *stored = true;
        if (open)
            open->editor().attemptClose();
    });
    // Nothing to store, or refused at once.
    if (*stored || !open || !open->editor().working()) {
        end();
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&open->editor(), &ScreenEditor::workingChanged, qApp, [once, end](bool working) {
        if (working)
            return;
        QObject::disconnect(*once);
        // The save's continuation runs just after its work stops: the answer is known then.
        QTimer::singleShot(0, qApp, end);
    });
    QObject::connect(open.data(), &QObject::destroyed, qApp, end);
}

}  // namespace

bool CloseAnswers::askEditorsOver(QWidget& window, RootDialogs& dialogs)
{
    const QPointer<QWidget> self(&window);
    QList<QPointer<ScreenEditorWindow>> editors;
    for (ScreenEditorWindow* shown : window.findChildren<ScreenEditorWindow*>())
        editors.append(shown);
    for (const QPointer<ScreenEditorWindow>& open : editors) {
        if (!open || !open->isVisible())
            continue;  // closed already, on its way out
        if (!open->editor().hasUnsavedChanges()) {
            editors_.push_back({open, Act::close});
            continue;
        }
        RootDialogs::Alert question;
        question.message = ScreenEditor::unsavedChangesText();
        question.buttons = {QStringLiteral("Save & Close"), QStringLiteral("Discard changes"), QStringLiteral("Cancel")};
        question.destructive = 1;
        question.warning = false;
        const int answer = dialogs.alert(&window, question);
        // The question's loop may have seen the editor or the window go: the close stays.
        if (!open || !self || !open->isVisible())
            return false;
        if (answer == 0)
            editors_.push_back({open, Act::save});
        else if (answer == 1)
            editors_.push_back({open, Act::discard});
        else
            return false;
    }
    return true;
}

void CloseAnswers::addLeave(std::function<void()> leave)
{
    if (leave)
        leaves_.push_back(std::move(leave));
}

bool CloseAnswers::carryOut(QObject& context, const std::function<void()>& then, const std::function<void()>& calledOff)
{
    // What closes or is thrown away goes only once every save has stored its work: a save that
    // fails calls the whole close off, and then nothing may be lost already.
    auto rest = std::make_shared<CloseAnswers>();
    std::vector<EditorAnswer> saving;
    for (EditorAnswer& answer : std::exchange(editors_, {}))
        (answer.act == Act::save ? saving : rest->editors_).push_back(std::move(answer));
    rest->leaves_ = std::exchange(leaves_, {});

    auto saves = std::make_shared<SaveCount>();
    const QPointer<QObject> target(&context);
    for (const EditorAnswer& answer : saving) {
        if (!answer.editor || !answer.editor->isVisible())
            continue;
        ++saves->running;
        saveThenClose(answer.editor, [saves, target, then, calledOff, rest](bool stored) {
            const bool done = saves->end(stored);
            if (saves->running > 0 || !target)
                return;
            if (!done) {
                if (calledOff)
                    calledOff();
                return;
            }
            // After the editor's own work: nothing of it is on the stack when a window goes.
            QTimer::singleShot(0, target.data(), [rest, then] {
                rest->closeAndDiscard();
                then();
            });
        });
    }
    // Saves that ended at once leave nothing to wait for; those still running carry on.
    if (!saves->end(true)) {
        if (saves->running == 0 && calledOff)
            calledOff();
        return false;
    }
    rest->closeAndDiscard();
    return true;
}

void CloseAnswers::closeAndDiscard()
{
    for (const EditorAnswer& answer : std::exchange(editors_, {})) {
        if (!answer.editor || !answer.editor->isVisible())
            continue;
        if (answer.act == Act::close)
            answer.editor->editor().attemptClose();
        else if (answer.act == Act::discard)
            answer.editor->editor().closeDiscarding();
    }
    for (const std::function<void()>& leave : std::exchange(leaves_, {}))
        leave();
}

bool waitForEditorSave(QWidget& window, const std::function<void()>& again)
{
    for (ScreenEditorWindow* shown : window.findChildren<ScreenEditorWindow*>()) {
        if (!shown->isVisible() || !shown->editor().working())
            continue;
        const QPointer<QWidget> self(&window);
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(&shown->editor(), &ScreenEditor::workingChanged, &window,
                                 [once, self, again](bool working) {
                                     if (working)
                                         return;
                                     QObject::disconnect(*once);
                                     if (self)
                                         QTimer::singleShot(0, self.data(), again);
                                 });
        return true;
    }
    return false;
}

}  // namespace zembra
