/*
 * Checks how the editor window routes keyboard and wheel input. Single keys reach the editor even
 * while a tool button has focus, and Ctrl-Z acts through the window's shortcut. A title field
 * keeps its own keys and blocks wheel zoom, keys in other windows or sent to a hidden editor
 * change nothing, and a wheel anywhere zooms about the centre. Window opens three stills on the
 * middle one with a stored zone selected, so arrow keys have a zone to nudge and zoneX reads the
 * result. The last test opens a capture lightbox clip, on which paste is refused.
 */
#include "views/redaction/screen_editor_window.h"

#include "editor/editor_clipboard.h"
#include "editor/screen_editor.h"
#include "support/editor_fixture.h"
#include "support/future_wait.h"
#include "views/capture/capture_lightbox.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/editor_title_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::EditorFixture;
using zembra::test::zone;

namespace {

// An editor window on the second of three stills, its stored zone selected.
struct Window {
    EditorFixture f;
    // Every screen loads this one zone. Its id is kept so the constructor can select it after
    // opening.
    RedactShape stored = zone({0.5, 0.5, 0.2, 0.1});
    std::unique_ptr<ScreenEditorWindow> window;

    Window()
    {
        ScreenEditorHost host;
        host.onClose = [] {};
        // The same one-zone edit is returned whatever index is asked for.
        host.loadEdits = [z = stored](int) { return ScreenEditorHost::Edits{{z}, std::nullopt, {}}; };
        host.renameScreen = [](int, const std::optional<QString>&) { return true; };
        const QStringList files{f.writeStill(QStringLiteral("01.png")), f.writeStill(QStringLiteral("02.png")),
                                f.writeStill(QStringLiteral("03.png"))};
        window = std::make_unique<ScreenEditorWindow>(
            std::make_unique<ScreenEditor>(files, std::vector<std::optional<QString>>{}, 1, host, f.settings(),
                                           f.tasks().runner()));
        window->show();
        window->activateWindow();
        // Waits for activation, so keys sent afterwards are handled the way they are for the
        // active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        f.tasks().runAll();
        QCoreApplication::processEvents();
        // Selecting the zone gives arrow keys something to move.
        editor().setSelection({stored.id});
    }
    ScreenEditor& editor() const { return window->editor(); }
    double zoneX() const { return editor().shapes().at(0).rect.x; }

    void wheel(QWidget* target, QPoint angle)
    {
        const QPointF at(5, 5);
        // Builds an unphased wheel event at (5,5) inside `target`, with `angle` as the angle delta
        // and no pixel delta. sendEvent delivers it synchronously.
        QWheelEvent w(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(target, &w);
    }
};

}  // namespace

TEST(EditorWindowInput, KeysReachTheEditorBeforeTheFocusedButton)
{
    Window w;
    auto* select = w.window->findChild<QToolButton*>(QStringLiteral("editorToolSelect"));
    ASSERT_TRUE(select);
    select->setFocus();
    QTest::keyClick(select, Qt::Key_Right);
    // Right moves the selected zone's x from 0.5 to 0.505, a step of 0.005.
    EXPECT_NEAR(w.zoneX(), 0.505, 1e-12);
    QTest::keyClick(select, Qt::Key_R);
    EXPECT_EQ(w.editor().mode(), ScreenEditor::Tool::rect);
    QTest::keyClick(select, Qt::Key_M);
    EXPECT_EQ(w.editor().mode(), ScreenEditor::Tool::pan);
    // Ctrl-Z is the window's shortcut, not a single key: the nudge is undone.
    QTest::keyClick(select, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NEAR(w.zoneX(), 0.5, 1e-12);
}

TEST(EditorWindowInput, ATextFieldKeepsItsKeysAndScrolls)
{
    Window w;
    w.editor().beginTitleEditing();
    QLineEdit& field = w.window->titleRow().field();
    field.setFocus();
    ASSERT_EQ(w.window->focusWidget(), &field);
    // None of these keys leaves the field: the zone, the screen index and the tool stay as they
    // were.
    for (const auto k : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Right, Qt::Key_Left, Qt::Key_R})
        QTest::keyClick(&field, k);
    EXPECT_EQ(w.zoneX(), 0.5);
    EXPECT_EQ(w.editor().index(), 1);
    EXPECT_EQ(w.editor().mode(), ScreenEditor::Tool::rect);
    // 240 units sent to the window and then to the canvas leave the zoom at 1 while the title is
    // being edited.
    w.wheel(w.window.get(), {0, 240});
    w.wheel(&w.window->canvas(), {0, 240});
    EXPECT_EQ(w.editor().zoom(), 1);

    // Escape ends the title; then the keys and the wheel are the editor's again.
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_FALSE(w.editor().titleEditing());
    QTest::keyClick(w.window.get(), Qt::Key_Right);
    EXPECT_NEAR(w.zoneX(), 0.505, 1e-12);
    w.wheel(w.window.get(), {0, 240});
    // The same 240 units give 1.2 once the field is closed. Together with 1200 giving 2 and -600
    // then giving 1.5, these numbers fit 0.1 of zoom per 120 units.
    EXPECT_NEAR(w.editor().zoom(), 1.2, 1e-9);
}

TEST(EditorWindowInput, OtherWindowsKeysAreLeftAloneAndAHiddenEditorHearsNone)
{
    Window w;
    QWidget other;
    auto* otherButton = new QToolButton(&other);
    other.show();
    // Keys pressed in an unrelated window leave the editor's zone and tool as they were.
    QTest::keyClick(otherButton, Qt::Key_Right);
    QTest::keyClick(otherButton, Qt::Key_V);
    EXPECT_EQ(w.zoneX(), 0.5);
    EXPECT_EQ(w.editor().mode(), ScreenEditor::Tool::rect);

    // Once the editor is hidden, it ignores a key even when it is sent to its own button.
    w.window->hide();
    auto* select = w.window->findChild<QToolButton*>(QStringLiteral("editorToolSelect"));
    QTest::keyClick(select, Qt::Key_Right);
    EXPECT_EQ(w.zoneX(), 0.5);
}

TEST(EditorWindowInput, AWheelAnywhereInTheWindowZoomsAboutTheCentre)
{
    Window w;
    // Outside the canvas no point of the picture is under the pointer.
    w.wheel(w.window.get(), {0, 1200});
    EXPECT_NEAR(w.editor().zoom(), 2, 1e-9);
    // Pan stays at the origin, because the zoom is taken about the centre and not about a point
    // under the pointer.
    EXPECT_EQ(w.editor().pan(), QPointF(0, 0));
    w.wheel(w.window.get(), {0, -600});
    EXPECT_NEAR(w.editor().zoom(), 1.5, 1e-9);
}

TEST(EditorWindowInput, PasteIsRefusedOnAClipThatOnlyPlaysAndClosingAsksNothing)
{
    // The capture strip's editor: its clips play, nothing on them can be edited.
    EditorFixture f;
    // The shared clipboard holds a zone from another file, so a paste would have something to add
    // if it were allowed.
    EditorClipboard::shared().copyZones({zone({0.1, 0.1, 0.3, 0.3})}, f.path(QStringLiteral("other.png")));
    QPointer<ScreenEditorWindow> window =
        openCaptureLightbox(nullptr, f.settings(), {f.writeClip(QStringLiteral("01.mov"))}, 0);
    ASSERT_TRUE(window);
    // A window left open by a failed step would hold every later test's input.
    const auto closeOnExit = qScopeGuard([&] { delete window.data(); });
    ScreenEditor& editor = window->editor();
    ASSERT_TRUE(test::eventually([&] { return editor.loadState() == ScreenEditor::LoadState::loaded; }));
    ASSERT_FALSE(editor.videoEditable());

    QTest::keyClick(window.data(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(editor.shapes().empty());
    EXPECT_TRUE(editor.pasteDisabled());
    // The refused paste adds nothing, so Escape has no unsaved change to ask about.
    EXPECT_FALSE(editor.hasUnsavedChanges());
    QTest::keyClick(window.data(), Qt::Key_Escape);
    EXPECT_TRUE(test::eventually([&] { return window.isNull(); })) << "no question about zones nobody can see";
}
