/*
 * Runs the gallery end to end on a temporary library and a local Figma test server, checking a
 * flow band's controls and the screen editor opened from it. The fixture writes one flow of two
 * PNG stills, has the server serve a board for it under kKey and accept only kToken, builds
 * library, search index, model and GalleryMain, and wires GalleryActions so opening a screen
 * creates a library editor kept in a QPointer. Tests save and revert redactions, store names and
 * pins, export, link, resync and unlink from the action bar, and close the editor each way,
 * checking disk, library records, thumbnails and FlowBandFigma state. TearDown waits for
 * publishing, exporting and indexing to end before the fixture goes.
 */
#include "views/gallery/band_figma_controls.h"

#include "app/shell_fixture.h"
#include "editor/screen_editor.h"
#include "figma/figma_api.h"
#include "gallery/flow_band_figma_states.h"
#include "gallery/gallery_model.h"
#include "support/figma_test_server.h"
#include "support/figma_test_tree.h"
#include "support/future_wait.h"
#include "support/test_images.h"
#include "views/gallery/draggable_figma_chip.h"
#include "views/gallery/figma_chip_label.h"
#include "views/gallery/figma_link_popover.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/gallery/publish_toast.h"
#include "views/gallery/screen_card.h"
#include "views/redaction/editor_title_field.h"
#include "views/redaction/library_editor.h"
#include "views/redaction/screen_editor_window.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// The flow's folder; its last segment names the export archive, checkout.figflow.zip.
const QString kFolder = QStringLiteral("shop/pay/checkout");
// The key the server serves the board under, and the one a pasted link must carry.
const QString kKey = QStringLiteral("CtlKey3");
// The only token the server accepts; actions.figma.token hands out this one.
const QString kToken = QStringLiteral("figd_controls");

// One flow of two detailed stills in the library column, its bands wired to a local Figma
// and its cards opening the library editor as the program does.
class BandFigma : public ::testing::Test {
protected:
    void SetUp() override
    {
        // meta keeps the flow record, whose screen filenames open() uses.
        meta = addScreensFlow(lib, kFolder, QStringLiteral("Shop"), QStringLiteral("Pay"),
                              {{QStringLiteral("01.png"), 60}, {QStringLiteral("02.png"), 60}});
        // Each still is saved over with a 120 by 260 image from detailedImage, with a different
        // last argument per file, before the library is built.
        for (const QString& file : {QStringLiteral("01.png"), QStringLiteral("02.png")})
            ASSERT_TRUE(detailedImage(120, 260, file == QLatin1String("01.png") ? 3 : 9)
                            .save(lib.path(kFolder + QLatin1Char('/') + file), "PNG"));
        server.setAcceptedToken(kToken);
        // The board document names the flow's id and both filenames.
        server.setFile(kKey, sampleBoardDocument(meta.id, {QStringLiteral("01.png"), QStringLiteral("02.png")}));
        settings->setSelectedApp(QStringLiteral("Shop"));
        // Built only after the files and the selected app are in place.
        library = std::make_unique<FlowLibrary>(*settings, std::make_shared<SilentRecognizer>());
        index = std::make_unique<GallerySearchIndex>(*library);
        model = std::make_unique<GalleryModel>(*library, *settings, *index);
        model->syncApp();
        model->setTiming({0, 0});

        GalleryActions actions;
        // Finds the file's index among the flow's screens, staying at 0 if no name matches, and
        // keeps the window in editor for the tests and TearDown.
        actions.onOpenScreen = [this](const FlowSummary& flow, const QString& file, LibraryEditorHooks hooks) {
            const std::optional<FlowMeta> m = library->meta(flow.folderName);
            int at = 0;
            for (size_t i = 0; i < m->screens.size(); ++i)
                if (m->screens[i].filename == file)
                    at = int(i);
            editor = openLibraryEditor(*library, *settings, flow.folderName, *m, at, nullptr, std::move(hooks));
        };
        // A fixed token, an API aimed at the local server through the shared session, an empty
        // clipboard and an always active application keep the tests off any real service and
        // system state.
        actions.figma.token = [] { return std::optional<QString>(kToken); };
        actions.figma.makeApi = [this](const QString& t) {
            return std::shared_ptr<const FigmaCommentAPI>(std::make_shared<FigmaAPI>(t, session, server.baseUrl()));
        };
        actions.figma.clipboardText = [] { return std::optional<QString>(); };
        actions.figma.applicationActive = [] { return true; };
        main = std::make_unique<GalleryMain>(*model, std::move(actions));
        main->resize(1000, 700);
        main->show();
        // Setup finishes only once the band for kFolder exists with both its cards.
        ASSERT_TRUE(waitUntil([&] { return band() && band()->cards().size() == 2; }));
    }
    void TearDown() override
    {
        // Closes an editor a failed test left open; the QPointer is null once the window is gone.
        if (editor)
            editor->close();
        // A publish or export may still run when a test ends; waiting keeps it from outliving
        // library and server.
        if (FlowBandFigma* s = state())
            waitUntil([&] { return !s->publishing() && !s->exporting(); });
        waitForIndexing(*library);
    }

    FlowBand* band() const { return main->liveBand(kFolder); }
    BandFigmaControls* controls() const { return static_cast<BandFigmaControls*>(band()->figmaControls()); }
    FlowBandFigma* state() const { return main->figmaStates()->find(kFolder); }
    PhoneThumbnail& tile(int i) const { return *band()->cards().at(i)->tile(); }
    // Opens screen i through GalleryMain as a card would and waits for the editor's image to load;
    // the reference holds only while editor is not null.
    ScreenEditorWindow& open(int i)
    {
        band()->cards().at(i)->tile();
        main->openScreen(FlowStore::summary(*library->meta(kFolder), kFolder), meta.screens.at(i).filename);
        EXPECT_TRUE(waitUntil([&] { return editor && editor->editor().loadState() == ScreenEditor::LoadState::loaded; }));
        return *editor;
    }
    void closeEditor()
    {
        // Escape closes an editor with no unsaved edits at once; eventually waits for the QPointer
        // to clear.
        QTest::keyClick(editor.data(), Qt::Key_Escape);
        EXPECT_TRUE(test::eventually([&] { return editor.isNull(); }));
    }

    // Order counts: lib comes before settings, which uses its root, and members go in reverse, so
    // main goes before model, index and library.
    TempLibrary lib;
    TestSettings settings{lib.root()};
    FlowMeta meta;
    FigmaTestServer server;
    HttpSession session;
    std::unique_ptr<FlowLibrary> library;
    std::unique_ptr<GallerySearchIndex> index;
    std::unique_ptr<GalleryModel> model;
    std::unique_ptr<GalleryMain> main;
    QPointer<ScreenEditorWindow> editor;
};

}  // namespace

TEST_F(BandFigma, EditsSavedFromABandLandOnDiskAndInItsThumbnails)
{
    // Waits for the first thumbnail so that before is the unredacted picture.
    ASSERT_TRUE(waitUntil([&] { return !tile(0).image().isNull() && !tile(0).isLoading(); }));
    const QImage before = tile(0).image();
    // The capture's raw bytes, later compared to tell a rewrite from a restore.
    const QByteArray capture = lib.readFile(kFolder + QStringLiteral("/01.png"));

    ScreenEditorWindow& window = open(0);
    ScreenEditor& e = window.editor();
    e.snapshot();
    // One rectangle over the top half, in coordinates normalised to 0 to 1.
    e.setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.0, 0.0, 1.0, 0.5}}});
    // Ctrl+S saves; working() turns false once the save has finished.
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !e.working(); }));
    ASSERT_FALSE(e.problem().has_value());

    // On disk: the screen is rewritten, the capture kept as its original, the zone stored.
    EXPECT_NE(lib.readFile(kFolder + QStringLiteral("/01.png")), capture);
    EXPECT_TRUE(library->hasOriginal(kFolder, QStringLiteral("01.png")));
    // The editing source has the capture's size in bytes, showing it holds the original.
    EXPECT_EQ(QFile(library->editingSourceURL(kFolder, QStringLiteral("01.png"))).size(), capture.size());
    EXPECT_EQ(library->edits(kFolder, QStringLiteral("01.png")).shapes.size(), 1u);
    // The band's thumbnail is made again while the editor is still open.
    ASSERT_TRUE(waitUntil([&] { return !tile(0).isLoading() && tile(0).image() != before; }));
    const QImage redacted = tile(0).image();
    // Covering the top half must move some channel by more than 20 of 255.
    EXPECT_GT(maxChannelDifference(before.convertToFormat(QImage::Format_RGB32),
                                   redacted.convertToFormat(QImage::Format_RGB32)),
              20);

    // Revert from the band's editor puts the capture and its thumbnail back.
    ASSERT_TRUE(e.host().revert(0));
    // revert(0) acts on screen 0, the one open, and must leave the file byte for byte as captured.
    EXPECT_EQ(lib.readFile(kFolder + QStringLiteral("/01.png")), capture);
    EXPECT_FALSE(library->hasOriginal(kFolder, QStringLiteral("01.png")));
    ASSERT_TRUE(waitUntil([&] { return !tile(0).isLoading() && tile(0).image() != redacted; }));
    // An exact match: the restored thumbnail equals the first one pixel for pixel.
    EXPECT_EQ(maxChannelDifference(before.convertToFormat(QImage::Format_RGB32),
                                   tile(0).image().convertToFormat(QImage::Format_RGB32)),
              0);
    // Reloads from disk so the editor matches the reverted file before Escape closes it.
    e.loadCurrent();
    ASSERT_TRUE(waitUntil([&] { return e.loadState() == ScreenEditor::LoadState::loaded; }));
    closeEditor();
    // editNonce counts editor closes the band heard of; one close here gives 1.
    EXPECT_EQ(state()->editNonce(), 1);
}

TEST_F(BandFigma, NamesAndPinsMadeInTheEditorAreStoredAndComeBack)
{
    ScreenEditorWindow& window = open(1);
    // The title row is clicked first, then its field's text is selected so the typed name replaces
    // it.
    QTest::mouseClick(&window.titleRow(), Qt::LeftButton);
    QLineEdit& field = window.titleRow().field();
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("Payment"));
    QTest::keyClick(&field, Qt::Key_Return);
    // Return stores the name in the record at once, before any close.
    EXPECT_EQ(library->meta(kFolder)->screens[1].name, QStringLiteral("Payment"));

    ScreenComment pin;
    pin.id = QStringLiteral("P1");
    pin.x = 0.3;
    pin.y = 0.6;
    pin.text = QStringLiteral("Blur the card number");
    // The pin is saved through the editor's host for screen 1, at 0.3 across and 0.6 down.
    ASSERT_TRUE(window.editor().host().saveComments(1, {pin}));
    closeEditor();

    // Closing reads the record again: the card shows the name and the pin's badge.
    ASSERT_TRUE(waitUntil([&] { return band()->cards().at(1)->nameField()->text() == QStringLiteral("Payment"); }));
    // commentCount is the badge number on the card's tile.
    EXPECT_EQ(tile(1).commentCount(), 1);
    ScreenEditorWindow& again = open(1);
    // Reopening reads back a pin equal to the saved one under ScreenComment's ==.
    EXPECT_EQ(again.editor().host().loadComments(1), std::vector<ScreenComment>{pin});
    EXPECT_EQ(again.titleRow().label().text(), QStringLiteral("Payment"));
    closeEditor();
}

TEST_F(BandFigma, TheActionBarFollowsTheFlowsFigmaState)
{
    BandFigmaControls& c = *controls();
    // isVisibleTo(band) judges visibility relative to the band, apart from whether the window is
    // on screen.
    EXPECT_TRUE(c.exportButton()->isVisibleTo(band()));
    EXPECT_EQ(c.exportButton()->toolTip(), QStringLiteral("Export for Figma"));
    EXPECT_FALSE(c.linkButton()->isVisibleTo(band())) << "no menu for an unlinked flow";
    EXPECT_FALSE(c.chip()->isVisibleTo(band()));

    // Export: the chip with its time, offering the archive.
    c.exportButton()->click();
    // Export writes the archive named after the folder's last segment and then shows the chip
    // offering it.
    ASSERT_TRUE(waitUntil([&] { return c.chip()->isVisibleTo(band()); }));
    EXPECT_TRUE(c.chip()->url().toLocalFile().endsWith(QStringLiteral("/checkout.figflow.zip")));
    EXPECT_TRUE(QFileInfo::exists(c.chip()->url().toLocalFile()));
    EXPECT_FALSE(c.chipLabel()->timeText().isEmpty());
    EXPECT_EQ(c.chip()->toolTip(), QStringLiteral("Drag onto the Zembra Import plugin window in Figma"));

    // The link popover: a red line and a disabled button until the text is a link.
    state()->showLinkPrompt();
    // The prompt is opened through the state, since the link button stays hidden while the flow is
    // unlinked.
    FigmaLinkPopover& popover = *c.popover();
    ASSERT_TRUE(popover.isVisible());
    // A bare word is no link: the problem line shows and the button stays disabled.
    QTest::keyClicks(popover.field(), QStringLiteral("figma"));
    EXPECT_TRUE(popover.problem()->isVisibleTo(&popover));
    EXPECT_FALSE(popover.linkButton()->isEnabled());
    popover.field()->setText(QString());
    // Surrounding spaces are accepted, and a /file/ link is stored in /design/ form with only the
    // key kept.
    QTest::keyClicks(popover.field(), QStringLiteral(" https://www.figma.com/file/%1/Checkout ").arg(kKey));
    EXPECT_FALSE(popover.problem()->isVisibleTo(&popover));
    ASSERT_TRUE(popover.linkButton()->isEnabled());
    popover.linkButton()->click();
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(library->meta(kFolder)->figmaFileURL, QStringLiteral("https://www.figma.com/design/%1").arg(kKey));

    // Linked: the menu, its four items, and the spinner in its place while a sync runs.
    ASSERT_TRUE(c.linkButton()->isVisibleTo(band()));
    QStringList items;
    for (QAction* a : c.linkMenu()->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Open in Figma", "Resync", "Relink…", "Unlink"}));
    // Item 1 is Resync; while it publishes, the spinner takes the menu button's place.
    c.linkMenu()->actions().at(1)->trigger();
    EXPECT_TRUE(c.spinner()->isVisibleTo(band()));
    EXPECT_FALSE(c.linkButton()->isVisibleTo(band()));
    EXPECT_EQ(c.spinner()->toolTip(), QStringLiteral("Syncing with Figma…"));
    ASSERT_TRUE(waitUntil([&] { return !state()->publishing(); }));
    EXPECT_TRUE(c.linkButton()->isVisibleTo(band()));
    ASSERT_TRUE(c.note()->isVisible());
    // After the sync the note reads Nothing to publish, shown as information and not as a warning.
    EXPECT_EQ(c.note()->text(), QStringLiteral("Nothing to publish"));
    EXPECT_FALSE(c.note()->isWarning());

    // Unlink drops the menu and the note.
    c.linkMenu()->actions().at(3)->trigger();
    // Item 3, Unlink, empties the optional figmaFileURL in the record.
    EXPECT_FALSE(library->meta(kFolder)->figmaFileURL);
    EXPECT_FALSE(c.linkButton()->isVisibleTo(band()));
    EXPECT_FALSE(c.note()->isVisible());
}

TEST_F(BandFigma, EveryWayOfClosingTheEditorAsksAboutUnsavedEdits)
{
    const RedactShape zone{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.1, 0.3, 0.3}};
    // The window's close button, Escape, and the top bar's Close.
    const std::vector<std::function<void(ScreenEditorWindow&)>> closers = {
        [](ScreenEditorWindow& w) { w.close(); },
        [](ScreenEditorWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); },
        [](ScreenEditorWindow& w) { w.findChild<QAbstractButton*>(QStringLiteral("editorClose"))->click(); },
    };
    // closed counts the discards so far; editNonce must equal it while the question is up and pass
    // it after.
    int closed = 0;
    for (const auto& close : closers) {
        ScreenEditorWindow& window = open(0);
        // An unsaved shape makes every way of closing ask first.
        window.editor().setShapes({zone});
        close(window);
        QMessageBox* question = nullptr;
        // The question is looked up by object name until it is visible, since it may appear only
        // after the event loop turns.
        ASSERT_TRUE(test::eventually([&] {
            question = window.findChild<QMessageBox*>(QStringLiteral("editorCloseQuestion"));
            return question && question->isVisible();
        }));
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(state()->editNonce(), closed) << "the band hears of no close yet";
        // The button is found by object name; discarding closes the window and deletes it, which
        // clears editor.
        question->findChild<QPushButton*>(QStringLiteral("Discard changes"))->click();
        ASSERT_TRUE(test::eventually([&] { return editor.isNull(); }));
        EXPECT_EQ(state()->editNonce(), ++closed);
    }
    // After three discards, no edits were stored for the first screen.
    EXPECT_TRUE(library->edits(kFolder, QStringLiteral("01.png")).shapes.empty());
}
