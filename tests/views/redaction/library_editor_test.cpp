/*
 * Runs the library editor against a temporary on-disk library. The LibraryEditor fixture writes a
 * two-still flow, builds a FlowLibrary with a CountingRecognizer, opens windows through
 * openLibraryEditor and collects every filename reported by the saved hook. The tests cover save,
 * revert and rename through the library, a failed and then retried save behind a move question,
 * and revert blocked during a clip re-encode. They also cancel clip saves early and late, refuse
 * paste on a screen that failed to load, and use real recognition and translation to check that a
 * blurred line leaves the stored text and the search index. Questions and alerts are found by
 * object name and answered by clicking a named button.
 */
#include "views/redaction/library_editor.h"

#include "editor/editor_clipboard.h"
#include "editor/editor_translation.h"
#include "editor/screen_editor.h"
#include "json/json_coding.h"
#include "ocr/ocr_sidecar.h"
#include "platform/file_system.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/editor_translation_controls.h"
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
#include <QPainter>
#include <QProgressBar>
#include <QPointer>
#include <QScopeGuard>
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
    // Matches on object name, not on visible text, and returns null when no such child exists.
    return parent.findChild<W*>(QLatin1String(name));
}

// The question or alert of that name once it shows, clicked on its button `label`.
bool answer(ScreenEditorWindow& window, const char* name, const char* label)
{
    QMessageBox* box = nullptr;
    // Polls until a visible message box with that object name exists. `box` is assigned inside the
    // predicate, so the last lookup is kept for the button search.
    if (!eventually([&] { return (box = child<QMessageBox>(window, name)) && box->isVisible(); }))
        return false;
    // The button is also found by object name, so `label` must equal the name the editor gives it.
    // The function returns false if the box never shows or has no such button.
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
    // Waits for background indexing first. The destructor body runs before `library` and the
    // temporary folder are destroyed, so indexing is not left running over them.
    ~LibraryEditor() override { waitForIndexing(*library); }

    // Opened as the gallery's band opens it, hearing of every screen file rewritten.
    ScreenEditorWindow* open(int index)
    {
        LibraryEditorHooks hooks;
        // Collects every screen file the library reports as rewritten, in order. Clip tests
        // compare this list.
        hooks.saved = [this](const QString& filename) { rewritten.push_back(filename); };
        ScreenEditorWindow* w = openLibraryEditor(*library, *settings, kFolder, meta, index, nullptr, hooks);
        if (w)
            eventually([&] { return w->editor().loadState() == ScreenEditor::LoadState::loaded; });
        return w;
    }

    TempLibrary lib;
    TestSettings settings{lib.root()};
    FlowMeta meta;
    std::unique_ptr<FlowLibrary> library;
    std::vector<QString> rewritten;
};

}  // namespace

TEST_F(LibraryEditor, SavesRevertsAndRenamesThroughTheLibrary)
{
    const RedactShape stored{QUuid::createUuid(), RedactShape::Kind::ellipse, NormRect{0.1, 0.2, 0.5, 0.5}};
    // Stores one ellipse on the second screen with the dark style. Opening it should show that
    // zone and switch the settings to the dark preset.
    ASSERT_TRUE(library->saveEdits(kFolder, QStringLiteral("02.png"), {stored}, AppSettings::defaultRedactDark(), {}));
    // The name is set only in the in-memory meta passed to open, and the title row shows it from
    // there.
    meta.screens[1].name = QStringLiteral("Payment");

    QPointer<ScreenEditorWindow> window = open(1);
    ASSERT_TRUE(window);
    ScreenEditor& editor = window->editor();
    EditorTopBar& bar = window->topBar();
    EXPECT_EQ(editor.sourceURL(), library->editingSourceURL(kFolder, QStringLiteral("02.png")));
    ASSERT_EQ(editor.shapes().size(), 1u);
    EXPECT_EQ(settings->redactPreset(), RedactPreset::dark);
    // The counter reads "2 / 2" because the editor opened on the second of two screens.
    EXPECT_EQ(child<QLabel>(bar, "editorCounter")->text(), QStringLiteral("2 / 2"));
    EXPECT_TRUE(child<QPushButton>(bar, "editorOriginal")->isVisibleTo(&bar));
    EXPECT_TRUE(child<QPushButton>(bar, "editorRevert")->isVisibleTo(&bar));
    EXPECT_TRUE(child<QPushButton>(bar, "editorSave")->isEnabled()) << "zones can always be saved again";
    EXPECT_EQ(window->titleRow().label().text(), QStringLiteral("Payment"));
    EXPECT_EQ(window->toolColumn().toolButton(EditorTool::rect)->toolTip(), QStringLiteral("Rectangle (R)"));

    // Ctrl+S stores the zones drawn since, away from the main thread, then shows "Saved".
    const RedactShape drawn{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.5, 0.1, 0.3, 0.2}};
    // A snapshot is taken before the change so it goes on the undo stack. The size check below
    // shows that the save keeps it there.
    editor.snapshot();
    editor.setShapes({stored, drawn});
    QTest::keyClick(window.data(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(editor.working());
    // The Save button is off while the store is in progress.
    EXPECT_FALSE(child<QPushButton>(bar, "editorSave")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !editor.working(); }));
    EXPECT_FALSE(editor.problem().has_value());
    EXPECT_EQ(library->edits(kFolder, QStringLiteral("02.png")).shapes.size(), 2u);
    EXPECT_FALSE(editor.hasUnsavedChanges());
    EXPECT_TRUE(child<QToolButton>(bar, "editorSaved")->isVisibleTo(&bar));
    EXPECT_EQ(editor.undoStack().size(), 1u) << "a store through the host keeps the history";

    // Revert asks first, then puts the capture back.
    child<QPushButton>(bar, "editorRevert")->click();
    // Clicking Revert only shows the question. The stored edits and the kept original are removed
    // once Revert is answered.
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
    // The new name reaches the library's stored meta, not only the window.
    EXPECT_EQ(library->meta(kFolder)->screens[1].name, QStringLiteral("Card"));
    EXPECT_TRUE(window->isVisible()) << "Return in the title never closes the editor";

    // Unsaved changes: Escape asks, and Discard closes.
    editor.setShapes({drawn});
    QTest::keyClick(window.data(), Qt::Key_Escape);
    ASSERT_TRUE(answer(*window, "editorCloseQuestion", "Discard changes"));
    // Discard closes without writing. The stored shapes stay empty, as the revert left them.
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
    // Save & Continue fails and an alert follows. After OK the editor stays on screen 0, keeps the
    // zone and clears the problem.
    ASSERT_TRUE(answer(*window, "editorMoveQuestion", "Save & Continue"));
    ASSERT_TRUE(answer(*window, "editorProblem", "OK"));
    EXPECT_EQ(editor.index(), 0);
    EXPECT_EQ(editor.shapes().size(), 1u);
    EXPECT_FALSE(editor.problem().has_value());

    // With the hook cleared, the same move saves the zone to 01.png and then moves on.
    library->adjustEditingStore = nullptr;
    editor.go(1);
    ASSERT_TRUE(answer(*window, "editorMoveQuestion", "Save & Continue"));
    ASSERT_TRUE(eventually([&] { return editor.index() == 1; }));
    EXPECT_EQ(library->edits(kFolder, QStringLiteral("01.png")).shapes.size(), 1u);
    window->close();
}

TEST_F(LibraryEditor, AClipBeingReencodedCannotBeReverted)
{
    // Adds a clip as the flow's third screen and writes the meta before opening, so the editor
    // sees three screens.
    writeClip(lib.path(kFolder + QStringLiteral("/03.mov")), {64, 128}, 30, 10, false);
    ScreenRef clip;
    clip.filename = QStringLiteral("03.mov");
    meta.screens.push_back(clip);
    lib.store().writeMeta(meta, kFolder);
    QPointer<ScreenEditorWindow> window = open(2);
    ASSERT_TRUE(window);
    const ScreenEditorHost& host = window->editor().host();
    ASSERT_TRUE(host.persistVideo && host.revert);
    // Calls the host's persistVideo directly, starting a re-encode of screen 2 that is still
    // running when revert is tried.
    QFuture<bool> bake = host.persistVideo(
        2, {RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 0.5, 0.5}}},
        AppSettings::defaultRedactLight());
    // Revert throws FlowBusyError while the bake runs. The bake itself still completes with true.
    EXPECT_THROW(host.revert(2), FlowBusyError);
    EXPECT_TRUE(awaitResult(bake));
    window->close();
}

TEST_F(LibraryEditor, AFlowWithoutScreensOpensNothing)
{
    // No window is made; the call returns null.
    EXPECT_EQ(openLibraryEditor(*library, *settings, QStringLiteral("a/b/c"), sampleMeta(), 0, nullptr), nullptr);
}

namespace {

const QString kClip = kFolder + QStringLiteral("/03.mov");

// Adds a clip of `frames` frames as the flow's third screen.
void addClip(TempLibrary& lib, FlowMeta& meta, QSize size, int frames)
{
    writeClip(lib.path(kClip), size, frames, 30, false);
    ScreenRef clip;
    clip.filename = QStringLiteral("03.mov");
    meta.screens.push_back(clip);
    lib.store().writeMeta(meta, kFolder);
}

bool storesZones(FlowLibrary& library, int screen)
{
    const std::optional<FlowMeta> meta = library.meta(kFolder);
    // True when the stored meta holds a redactions value for that screen. at() throws if the
    // record has fewer screens.
    return meta && meta->screens.at(size_t(screen)).redactions.has_value();
}

}  // namespace

TEST_F(LibraryEditor, AClipSaveShowsItsProgressAndCancelLeavesClipAndRecordAsTheyWere)
{
    addClip(lib, meta, {480, 960}, 240);
    // The clip's bytes are kept, so the test can show a cancelled save left them untouched.
    const QByteArray capture = lib.readFile(kClip);
    QPointer<ScreenEditorWindow> window = open(2);
    ASSERT_TRUE(window);
    // A window left open by a failed step would hold every later test's input.
    const auto closeOnExit = qScopeGuard([&] { delete window.data(); });
    ScreenEditor& editor = window->editor();
    // The bar and the Cancel button are found by object name anywhere in the window.
    auto* bar = child<QProgressBar>(*window, "clipSaveProgress");
    auto* cancel = child<QPushButton>(*window, "clipSaveCancel");
    ASSERT_TRUE(bar && cancel);

    editor.snapshot();
    // A zone covering the full width and the top 80% of the frame forces a real re-encode.
    editor.setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 1, 0.8}}});
    QTest::keyClick(window.data(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(editor.working());
    // The encoder's progress reaches the bar, and Cancel reaches the encoder.
    ASSERT_TRUE(eventually([&] { return bar->value() > 0; })) << "the bar stays empty";
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !editor.working(); }));
    EXPECT_FALSE(library->isSavingClip(kFolder));
    // After the cancel, the clip bytes, the record and the saved-hook list are all unchanged, and
    // the zone is still unsaved.
    EXPECT_EQ(lib.readFile(kClip), capture) << "the clip is as it was";
    EXPECT_FALSE(storesZones(*library, 2)) << "the record is as it was";
    EXPECT_TRUE(editor.hasUnsavedChanges()) << "the zone is still to be saved";
    EXPECT_FALSE(editor.savedFlash());
    EXPECT_FALSE(editor.videoSaveFailed());
    EXPECT_TRUE(rewritten.empty());

    // Saved to the end: the editor says so and asks nothing on closing.
    QTest::keyClick(window.data(), Qt::Key_S, Qt::ControlModifier);
    // A full encode gets five times the usual wait ceiling.
    ASSERT_TRUE(eventually([&] { return !editor.working(); }, 5 * waitCeilingMs));
    EXPECT_NE(lib.readFile(kClip), capture);
    EXPECT_TRUE(storesZones(*library, 2));
    EXPECT_FALSE(editor.hasUnsavedChanges());
    EXPECT_TRUE(editor.savedFlash());
    // The saved hook reports the clip exactly once, so a gallery thumbnail can follow.
    EXPECT_EQ(rewritten, std::vector<QString>{QStringLiteral("03.mov")}) << "the band's thumbnail follows";
    QTest::keyClick(window.data(), Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return window.isNull(); }));
}

TEST_F(LibraryEditor, ACancelThatComesOnceTheClipIsReplacedLeavesTheEditorSayingSaved)
{
    addClip(lib, meta, {64, 128}, 30);
    QPointer<ScreenEditorWindow> window = open(2);
    ASSERT_TRUE(window);
    // A window left open by a failed step would hold every later test's input.
    const auto closeOnExit = qScopeGuard([&] { delete window.data(); });
    ScreenEditor& editor = window->editor();
    auto* cancel = child<QPushButton>(*window, "clipSaveCancel");
    // The user's Cancel lands while the baked clip's record is being written.
    library->adjustEditingStore = [cancel](FlowStore& store) {
        store.recordWriter = [cancel, write = store.recordWriter](const QByteArray& data, const QString& path) {
            if (cancel->isVisible())
                cancel->click();
            write(data, path);
        };
    };
    editor.snapshot();
    editor.setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 0.5, 0.5}}});
    QTest::keyClick(window.data(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(eventually([&] { return !editor.working(); }, 5 * waitCeilingMs));
    // The cancel came too late to stop anything, so the stored zones and the editor's saved state
    // must agree.
    ASSERT_TRUE(storesZones(*library, 2)) << "too late to stop: the clip and its record changed";
    EXPECT_FALSE(editor.hasUnsavedChanges()) << "the editor matches the disk";
    EXPECT_TRUE(editor.savedFlash());
    EXPECT_FALSE(editor.videoSaveFailed());
    QTest::keyClick(window.data(), Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return window.isNull(); }));
}

TEST_F(LibraryEditor, PasteIsRefusedOnAScreenThatFailedToLoadAndClosingAsksNothing)
{
    // The clipboard holds a zone from 02.png, so a paste on the first screen would have something
    // to add.
    EditorClipboard::shared().copyZones({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect,
                                                     NormRect{0.1, 0.1, 0.3, 0.3}}},
                                        lib.path(kFolder + QStringLiteral("/02.png")));
    // Removing 01.png makes screen 0 fail to load.
    ASSERT_TRUE(QFile::remove(lib.path(kFolder + QStringLiteral("/01.png"))));
    // Opened directly rather than through open(), so there is no saved hook and no wait for a
    // loaded state.
    QPointer<ScreenEditorWindow> window = openLibraryEditor(*library, *settings, kFolder, meta, 0, nullptr);
    ASSERT_TRUE(window);
    // A window left open by a failed step would hold every later test's input.
    const auto closeOnExit = qScopeGuard([&] { delete window.data(); });
    ScreenEditor& editor = window->editor();
    ASSERT_TRUE(eventually([&] { return editor.loadState() == ScreenEditor::LoadState::failed; }));

    QTest::keyClick(window.data(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(editor.shapes().empty());
    EXPECT_TRUE(editor.pasteDisabled());
    QTest::keyClick(window.data(), Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return window.isNull(); })) << "no question about changes nobody can see";
}

namespace {

// A still with one line of text per entry, large and black on white, and where each line is.
std::vector<QRectF> writeTextScreen(const QString& path, const QStringList& texts)
{
    QImage image(900, 1400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(Qt::black);
    std::vector<QRectF> rows;
    for (int i = 0; i < texts.size(); ++i) {
        // Rows are 400 px apart starting at y=150, each 780×90 at x=60. Row 1 is (60,550,780,90),
        // which divides to about (0.067, 0.393, 0.867, 0.064) as fractions of the 900×1400 image.
        const QRect row(60, 150 + i * 400, 780, 90);
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
        rows.emplace_back(row.x() / 900.0, row.y() / 1400.0, row.width() / 900.0, row.height() / 1400.0);
    }
    painter.end();
    image.save(path, "PNG");
    return rows;
}

std::optional<int> lineWith(const TranslationOverlayModel& overlay, const QString& word)
{
    // Returns the index of the first overlay line whose text contains `word`, or nullopt when
    // there is none.
    for (size_t i = 0; i < overlay.lines().size(); ++i)
        if (overlay.lines()[i].text.contains(word))
            return int(i);
    return std::nullopt;
}

bool translated(const TranslationOverlayModel& overlay, int line)
{
    const auto& translations = overlay.lines().at(size_t(line)).translations;
    // True only when the line has translations and one of them is under "es". A missing
    // translations value counts as false.
    return translations && translations->count(QStringLiteral("es"));
}

QString storedText(const TempLibrary& lib)
{
    // Reads ocr.json in the flow folder and joins every line of every screen, one per text line.
    // Screens without lines add nothing.
    const OCRSidecar sidecar = decodeJson<OCRSidecar>(FileSystem::readFile(lib.path(kFolder + QStringLiteral("/ocr.json"))));
    QString all;
    for (const auto& [file, entry] : sidecar.screens)
        for (const TextLine& line : entry.lines.value_or(std::vector<TextLine>{}))
            all += line.text + QLatin1Char('\n');
    return all;
}

}  // namespace

// Real recognition and real translation: the overlay over a still whose card number is then
// blurred and saved must never store that line again, and search must never find it.
TEST(LibraryEditorText, ABlurredLineNeverComesBackThroughTheTranslationOverlay)
{
    TempLibrary lib;
    TestSettings settings{lib.root()};
    FlowMeta meta = addScreensFlow(lib, kFolder, QStringLiteral("Shop"), QStringLiteral("Checkout"),
                                   {{QStringLiteral("01.png"), 60}});
    const std::vector<QRectF> rows = writeTextScreen(
        lib.path(kFolder + QStringLiteral("/01.png")),
        {QStringLiteral("Welcome back to your account"), QStringLiteral("Card 4242 4242"),
         QStringLiteral("Sign in with your email")});
    auto library = std::make_unique<FlowLibrary>(*settings);
    // Waits for the first recognition, so the card number is in the index before any editing
    // starts.
    ASSERT_TRUE(waitForIndexing(*library, 5 * waitCeilingMs));
    ASSERT_TRUE(library->ocrIndex().at(kFolder).at(QStringLiteral("01.png")).contains(QStringLiteral("4242")));

    // With Spanish chosen and translation shown, the overlay asks for translations of the lines
    // pointed at.
    settings->setTranslationLanguage(QStringLiteral("es"));
    settings->setShowTranslation(true);
    QPointer<ScreenEditorWindow> window = openLibraryEditor(*library, *settings, kFolder, meta, 0, nullptr);
    ASSERT_TRUE(window);
    // A window left open by a failed step would hold every later test's input.
    const auto closeOnExit = qScopeGuard([&] { delete window.data(); });
    ScreenEditor& editor = window->editor();
    ASSERT_TRUE(eventually([&] { return editor.loadState() == ScreenEditor::LoadState::loaded; }));
    EditorCanvas& canvas = window->canvas();
    // The model is fetched again on each call rather than held.
    const auto overlay = [&] { return window->translation().translation().model(); };
    ASSERT_TRUE(overlay());
    // Maps a normalized row to canvas pixels through imageRect, 10% of the image width in from the
    // row's left and at the row's vertical middle. With imageRect x=100 and width 400, row 1 (x
    // 0.067) gives 100 + 0.167×400 ≈ 166.
    const auto pointAt = [&](const QRectF& row) {
        const QRectF image = editor.imageRect();
        QTest::mouseMove(&canvas, QPoint(int(image.x() + (row.x() + 0.1) * image.width()),
                                         int(image.y() + (row.y() + row.height() / 2) * image.height())));
    };
    ASSERT_TRUE(eventually([&] { return lineWith(*overlay(), QStringLiteral("4242")).has_value(); }, 5 * waitCeilingMs));

    // The card line is translated and stored with the screen's text.
    pointAt(rows[1]);
    const int card = *lineWith(*overlay(), QStringLiteral("4242"));
   // Real translation can be slow, so the wait runs up to 60 s. On failure the overlay's status is
   // printed.
   ASSERT_TRUE(eventually([&] { return translated(*overlay(), card); }, 60000)) << overlay()->status().value_or("").toStdString();
    // Moves the pointer off the text, then waits until the overlay has nothing unsaved, so the
    // card line's translation has been stored.
    QTest::mouseMove(&canvas, QPoint(2, 2));
    ASSERT_TRUE(eventually([&] { return !overlay()->unsaved(); }));

    // Blurred and saved: the pixels no longer hold it.
    editor.snapshot();
    // The blur box extends 0.03 past the row on each side horizontally and 0.02 vertically.
    editor.setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect,
                                  NormRect{rows[1].x() - 0.03, rows[1].y() - 0.02, rows[1].width() + 0.06,
                                           rows[1].height() + 0.04}}});
    QTest::keyClick(window.data(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(eventually([&] { return !editor.working(); }, 5 * waitCeilingMs));
    ASSERT_FALSE(editor.problem().has_value());
    // Right after the save, the file either has no index entry or one without 4242. count() is
    // checked first because at() throws on a missing entry.
    EXPECT_FALSE(library->ocrIndex().at(kFolder).count(QStringLiteral("01.png")) &&
                 library->ocrIndex().at(kFolder).at(QStringLiteral("01.png")).contains(QStringLiteral("4242")))
        << "not searchable while the new pixels are read";
    ASSERT_TRUE(waitForIndexing(*library, 5 * waitCeilingMs));

    // Another line pointed at and translated: what is stored is the text of the new pixels.
    ASSERT_TRUE(eventually([&] { return lineWith(*overlay(), QStringLiteral("Sign")).has_value(); }, 5 * waitCeilingMs));
    pointAt(rows[2]);
    const int sign = *lineWith(*overlay(), QStringLiteral("Sign"));
    ASSERT_TRUE(eventually([&] { return translated(*overlay(), sign); }, 60000)) << overlay()->status().value_or("").toStdString();
    QTest::mouseMove(&canvas, QPoint(2, 2));
    ASSERT_TRUE(eventually([&] { return !overlay()->unsaved(); }));
    QTest::keyClick(window.data(), Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return window.isNull(); }));

    // The stored text keeps the later translated line but not the blurred card number.
    EXPECT_FALSE(storedText(lib).contains(QStringLiteral("4242"))) << storedText(lib).toStdString();
    EXPECT_TRUE(storedText(lib).contains(QStringLiteral("Sign")));
    // After a restart, search never finds it.
    library.reset();
    FlowLibrary restarted(*settings);
    ASSERT_TRUE(waitForIndexing(restarted, 5 * waitCeilingMs));
    EXPECT_FALSE(restarted.ocrIndex().at(kFolder).at(QStringLiteral("01.png")).contains(QStringLiteral("4242")));
}
