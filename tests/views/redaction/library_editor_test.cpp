#include "views/redaction/library_editor.h"

#include "editor/screen_editor.h"
#include "library/flow_busy_error.h"
#include "library/library_harness.h"
#include "support/future_wait.h"
#include "support/test_clips.h"
#include "views/redaction/editor_title_field.h"
#include "views/redaction/editor_tool_column.h"
#include "views/redaction/editor_top_bar.h"
#include "views/redaction/screen_editor_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

const QString kFolder = QStringLiteral("shop/checkout/pay");

template <class W>
W* child(QWidget& parent, const char* name)
{
    return parent.findChild<W*>(QLatin1String(name));
}

// The question or alert of that name once it shows, clicked on its button `label`.
bool answer(ScreenEditorWindow& window, const char* name, const char* label)
{
    QMessageBox* box = nullptr;
    if (!eventually([&] { return (box = child<QMessageBox>(window, name)) && box->isVisible(); }))
        return false;
    QPushButton* button = box->findChild<QPushButton*>(QLatin1String(label));
    if (!button)
        return false;
    button->click();
    return true;
}

class LibraryEditor : public ::testing::Test {
protected:
    LibraryEditor()
    {
        meta = addScreensFlow(lib, kFolder, QStringLiteral("Shop"), QStringLiteral("Checkout"),
                              {{QStringLiteral("01.png"), 60}, {QStringLiteral("02.png"), 80}});
        library = std::make_unique<FlowLibrary>(*settings, std::make_shared<CountingRecognizer>());
    }
    ~LibraryEditor() override { waitForIndexing(*library); }

    ScreenEditorWindow* open(int index)
    {
        ScreenEditorWindow* w = openLibraryEditor(*library, *settings, kFolder, meta, index, nullptr);
        if (w)
            eventually([&] { return w->editor().loadState() == ScreenEditor::LoadState::loaded; });
        return w;
    }

    TempLibrary lib;
    TestSettings settings{lib.root()};
    FlowMeta meta;
    std::unique_ptr<FlowLibrary> library;
};

}  // namespace

TEST_F(LibraryEditor, SavesRevertsAndRenamesThroughTheLibrary)
{
    const RedactShape stored{QUuid::createUuid(), RedactShape::Kind::ellipse, NormRect{0.1, 0.2, 0.5, 0.5}};
    ASSERT_TRUE(library->saveEdits(kFolder, QStringLiteral("02.png"), {stored}, AppSettings::defaultRedactDark(), {}));
    meta.screens[1].name = QStringLiteral("Payment");

    QPointer<ScreenEditorWindow> window = open(1);
    ASSERT_TRUE(window);
    ScreenEditor& editor = window->editor();
    EditorTopBar& bar = window->topBar();
    EXPECT_EQ(editor.sourceURL(), library->editingSourceURL(kFolder, QStringLiteral("02.png")));
    ASSERT_EQ(editor.shapes().size(), 1u);
    EXPECT_EQ(settings->redactPreset(), RedactPreset::dark);
    EXPECT_EQ(child<QLabel>(bar, "editorCounter")->text(), QStringLiteral("2 / 2"));
    EXPECT_TRUE(child<QPushButton>(bar, "editorOriginal")->isVisibleTo(&bar));
    EXPECT_TRUE(child<QPushButton>(bar, "editorRevert")->isVisibleTo(&bar));
    EXPECT_TRUE(child<QPushButton>(bar, "editorSave")->isEnabled()) << "zones can always be saved again";
    EXPECT_EQ(window->titleRow().label().text(), QStringLiteral("Payment"));
    EXPECT_EQ(window->toolColumn().toolButton(EditorTool::rect)->toolTip(), QStringLiteral("Rectangle (R)"));

    // Ctrl+S stores the zones drawn since, away from the main thread, then shows "Saved".
    const RedactShape drawn{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.5, 0.1, 0.3, 0.2}};
    editor.snapshot();
    editor.setShapes({stored, drawn});
    QTest::keyClick(window.data(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(editor.working());
    EXPECT_FALSE(child<QPushButton>(bar, "editorSave")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !editor.working(); }));
    EXPECT_FALSE(editor.problem().has_value());
    EXPECT_EQ(library->edits(kFolder, QStringLiteral("02.png")).shapes.size(), 2u);
    EXPECT_FALSE(editor.hasUnsavedChanges());
    EXPECT_TRUE(child<QToolButton>(bar, "editorSaved")->isVisibleTo(&bar));
    EXPECT_EQ(editor.undoStack().size(), 1u) << "a store through the host keeps the history";

    // Revert asks first, then puts the capture back.
    child<QPushButton>(bar, "editorRevert")->click();
    ASSERT_TRUE(answer(*window, "editorRevertQuestion", "Revert"));
    EXPECT_TRUE(library->edits(kFolder, QStringLiteral("02.png")).shapes.empty());
    EXPECT_FALSE(library->hasOriginal(kFolder, QStringLiteral("02.png")));
    EXPECT_TRUE(editor.shapes().empty());
    EXPECT_FALSE(child<QPushButton>(bar, "editorRevert")->isVisibleTo(&bar));
    EXPECT_FALSE(child<QPushButton>(bar, "editorSave")->isEnabled());

    // A click on the title renames; Return hands the name over.
    QTest::mouseClick(&window->titleRow(), Qt::LeftButton);
    QLineEdit& field = window->titleRow().field();
    ASSERT_TRUE(field.isVisible());
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("Card"));
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_FALSE(editor.titleEditing());
    EXPECT_EQ(library->meta(kFolder)->screens[1].name, QStringLiteral("Card"));
    EXPECT_TRUE(window->isVisible()) << "Return in the title never closes the editor";

    // Unsaved changes: Escape asks, and Discard closes.
    editor.setShapes({drawn});
    QTest::keyClick(window.data(), Qt::Key_Escape);
    ASSERT_TRUE(answer(*window, "editorCloseQuestion", "Discard changes"));
    EXPECT_TRUE(eventually([&] { return window.isNull(); }));
    EXPECT_TRUE(library->edits(kFolder, QStringLiteral("02.png")).shapes.empty());
}

TEST_F(LibraryEditor, MovingWithUnsavedChangesAsksAndAFailedSaveIsShown)
{
    QPointer<ScreenEditorWindow> window = open(0);
    ASSERT_TRUE(window);
    ScreenEditor& editor = window->editor();
    EXPECT_FALSE(child<QPushButton>(window->topBar(), "editorSave")->isEnabled());
    editor.setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.1, 0.3, 0.3}}});
    EXPECT_TRUE(child<QPushButton>(window->topBar(), "editorSave")->isEnabled());

    // The record can't be written: the editor stays, keeps the zone and says why.
    library->adjustEditingStore = [](FlowStore& store) {
        store.recordWriter = [](const QByteArray&, const QString&) { throw std::runtime_error("disk full"); };
    };
    editor.go(1);
    ASSERT_TRUE(answer(*window, "editorMoveQuestion", "Save & Continue"));
    ASSERT_TRUE(answer(*window, "editorProblem", "OK"));
    EXPECT_EQ(editor.index(), 0);
    EXPECT_EQ(editor.shapes().size(), 1u);
    EXPECT_FALSE(editor.problem().has_value());

    library->adjustEditingStore = nullptr;
    editor.go(1);
    ASSERT_TRUE(answer(*window, "editorMoveQuestion", "Save & Continue"));
    ASSERT_TRUE(eventually([&] { return editor.index() == 1; }));
    EXPECT_EQ(library->edits(kFolder, QStringLiteral("01.png")).shapes.size(), 1u);
    window->close();
}

TEST_F(LibraryEditor, AClipBeingReencodedCannotBeReverted)
{
    writeClip(lib.path(kFolder + QStringLiteral("/03.mov")), {64, 128}, 30, 10, false);
    ScreenRef clip;
    clip.filename = QStringLiteral("03.mov");
    meta.screens.push_back(clip);
    lib.store().writeMeta(meta, kFolder);
    QPointer<ScreenEditorWindow> window = open(2);
    ASSERT_TRUE(window);
    const ScreenEditorHost& host = window->editor().host();
    ASSERT_TRUE(host.persistVideo && host.revert);
    QFuture<bool> bake = host.persistVideo(
        2, {RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 0.5, 0.5}}},
        AppSettings::defaultRedactLight());
    EXPECT_THROW(host.revert(2), FlowBusyError);
    EXPECT_TRUE(awaitResult(bake));
    window->close();
}

TEST_F(LibraryEditor, AFlowWithoutScreensOpensNothing)
{
    EXPECT_EQ(openLibraryEditor(*library, *settings, QStringLiteral("a/b/c"), sampleMeta(), 0, nullptr), nullptr);
}
