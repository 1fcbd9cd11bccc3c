// Two windows on one library, and one window whose list changes under a question: every
// action reaches what the user chose, or nothing and says so.
#include "app/shell_fixture.h"
#include "capture/capture_screen_model.h"
#include "editor/editor_translation.h"
#include "editor/screen_editor.h"
#include "gallery/flow_band_figma.h"
#include "gallery/flow_band_figma_states.h"
#include "gallery/gallery_model.h"
#include "gallery/screen_drop.h"
#include "library/flow_library.h"
#include "ocr/ocr_sidecar.h"
#include "platform/clip_player.h"
#include "ocr/screen_ocr.h"
#include "storage/file_times.h"
#include "translation/translation_overlay_model.h"
#include "views/common/plain_text.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/gallery_view.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/gallery/screen_card.h"
#include "views/gallery/selection_bar.h"
#include "views/capture/capture_control_bar.h"
#include "views/capture/capture_screen.h"
#include "views/capture/finish_session_sheet.h"
#include "views/common/suggest_field.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/editor_filmstrip.h"
#include "views/redaction/editor_tool_column.h"
#include "views/redaction/editor_top_bar.h"
#include "views/redaction/editor_translation_controls.h"
#include "views/redaction/screen_editor_window.h"
#include "support/capture_rig.h"
#include "support/future_wait.h"
#include "support/test_clips.h"
#include "support/ui_tour.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

const QString kPay = QStringLiteral("shop/checkout/pay");
// The four screens of "Pay", A to D, each its own colour, then E, a screen of another flow.
const QColor kColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};

void writeColoured(const TempLibrary& lib, const QString& relative, const QColor& colour)
{
    QImage image(60, 130, QImage::Format_RGB32);
    image.fill(colour);
    lib.writeFile(relative, QByteArray());
    image.save(lib.path(relative), "PNG");
}

// "Pay" with screens A, B, C, D in "Checkout" of "Shop".
void writePay(const TempLibrary& lib, const QString& folder = kPay, const QString& name = QStringLiteral("Pay"))
{
    FlowMeta meta = lib.addFlow(folder, name, QStringLiteral("Shop"), QStringLiteral("Checkout"));
    meta.width = 60;
    meta.height = 130;
    for (int i = 0; i < 4; ++i) {
        ScreenRef ref;
        ref.filename = QStringLiteral("0%1.png").arg(i + 1);
        meta.screens.push_back(ref);
        writeColoured(lib, folder + QLatin1Char('/') + ref.filename, kColours[i]);
    }
    lib.store().writeMeta(meta, folder);
    lib.store().appendToIndex(FlowStore::summary(meta, folder));
}

// Which of A to E a colour is (thumbnails are JPEG: near enough); -1 for none.
int screenOf(const QColor& colour)
{
    for (int i = 0; i < int(std::size(kColours)); ++i) {
        const QColor& c = kColours[i];
        if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                std::abs(c.blue() - colour.blue()) < 24)
            return i;
    }
    return -1;
}

// Which screens the flow's files hold, in order (-1: none of A to D, as after a blur).
std::vector<int> filesOf(const TempLibrary& lib, const QString& folder)
{
    std::vector<int> out;
    for (const ScreenRef& screen : lib.store().readMeta(folder).screens)
        out.push_back(screenOf(QImage(lib.path(folder + QLatin1Char('/') + screen.filename)).pixelColor(30, 65)));
    return out;
}

struct Window {
    MainWindow* window;

    RootView& root() const { return window->root(); }
    GalleryMain& main() const { return *root().gallery()->findChild<GalleryMain*>(); }
    SelectionBar& bar() const { return *root().gallery()->findChild<SelectionBar*>(); }
    GalleryModel& model() const { return root().gallery()->model(); }
    std::vector<ScreenCard*> cards(const QString& folder = kPay) const
    {
        const FlowBand* band = main().liveBand(folder);
        return band ? band->cards() : std::vector<ScreenCard*>{};
    }

    // Which of A to D the band's tiles show, once every tile has its picture.
    std::optional<std::vector<int>> shown(const QString& folder = kPay) const
    {
        std::vector<int> out;
        for (const ScreenCard* card : cards(folder)) {
            const QImage image = card->tile()->image();
            if (image.isNull() || card->tile()->isLoading())
                return std::nullopt;
            out.push_back(screenOf(image.pixelColor(image.width() / 2, image.height() / 2)));
        }
        return out;
    }

    bool showsPay(const std::vector<int>& screens) const
    {
        return eventually([&] {
            QCoreApplication::processEvents();
            return shown() == screens;
        });
    }

    // The pointer on the card, then a click on one of its buttons.
    void click(int card, bool remove) const
    {
        ScreenCard* c = cards().at(size_t(card));
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(c->overlay(), &enter);
        const QRectF button = remove ? c->deleteButtonRect() : c->selectButtonRect();
        QTest::mouseClick(c->overlay(), Qt::LeftButton, {}, button.center().toPoint());
    }
};

struct TwoWindows : ShellFixture {
    Window first{nullptr};
    Window second{nullptr};

    // `write`: the flows on disk before the windows open.
    explicit TwoWindows(RootHooks hooks = {},
                        const std::function<void(const TempLibrary&)>& write = [](const TempLibrary& l) { writePay(l); })
        : ShellFixture(std::move(hooks))
    {
        write(lib);
        settings->setSelectedApp(QStringLiteral("Shop"));
        first.window = open();
        second.window = open();
        first.window->show();
        second.window->show();
    }

    // The editor of the first window, opened on a card by a double click, once it shows it.
    ScreenEditorWindow* openEditor(int card) { return openEditorIn(first, card); }
    ScreenEditorWindow* openEditorIn(const Window& w, int card)
    {
        if (!eventually([&] { return w.cards().size() > size_t(card); }))
            return nullptr;
        QTest::mouseDClick(w.cards().at(size_t(card))->tile(), Qt::LeftButton);
        ScreenEditorWindow* editor = nullptr;
        eventually([&] {
            editor = w.window->findChild<ScreenEditorWindow*>();
            return editor && editor->editor().loadState() == ScreenEditor::LoadState::loaded;
        });
        return editor;
    }
};

const QString kStale = QStringLiteral("This screen changed in another window. Nothing was saved.");

// Real capture screens on the rig's frames, whose questions are answered yes.
RootHooks captureHooks(CaptureRig& rig)
{
    RootHooks hooks;
    hooks.makeCapture = [&rig](AppSettings& s, const std::optional<CaptureAppendTarget>& target,
                               std::function<void(const QString&)> onSaved, QWidget* parent) {
        CaptureScreenOptions options;
        options.services = rig.services();
        options.confirm = [](QWidget*, const CaptureConfirmation&) { return true; };
        return new CaptureScreen(s, target, std::move(onSaved), std::move(options), parent);
    };
    return hooks;
}

// B's file replaced by other pixels, as another program would: no window hears of it.
void rewriteB(const TempLibrary& lib)
{
    QImage image(64, 120, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    image.save(lib.path(kPay + "/02.png"), "PNG");
}

// A rectangle zone dragged with the rectangle tool over the canvas around `at`.
void drawZone(ScreenEditorWindow& window, QPoint at)
{
    window.toolColumn().toolButton(EditorTool::rect)->click();
    QWidget& canvas = window.canvas();
    const QPoint from = at - QPoint(12, 12);
    const QPoint to = at + QPoint(12, 12);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(&canvas, at);
    QTest::mouseMove(&canvas, to);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, to);
}

QPushButton* topBarButton(ScreenEditorWindow& window, const char* name)
{
    return window.topBar().findChild<QPushButton*>(QLatin1String(name));
}

// A click on Save, once the save is done: true when it worked.
bool clickSave(ScreenEditorWindow& window)
{
    ScreenEditor& editor = window.editor();
    editor.dismissProblem();
    QTest::mouseClick(topBarButton(window, "editorSave"), Qt::LeftButton);
    return eventually([&] { return !editor.working(); }, 5 * waitCeilingMs) && !editor.problem();
}

QColor canvasPixel(ScreenEditorWindow& window, QPoint at)
{
    return window.canvas().grab().toImage().pixelColor(at);
}

bool topBarShows(ScreenEditorWindow& window, const char* button)
{
    const QPushButton* b = topBarButton(window, button);
    return b && b->isVisibleTo(&window.topBar());
}

// The message box of that name under `parent` once it shows; null when none does.
QMessageBox* shownBox(QWidget& parent, const char* name)
{
    QMessageBox* box = nullptr;
    eventually([&] { return (box = parent.findChild<QMessageBox*>(QLatin1String(name))) && box->isVisible(); });
    return box && box->isVisible() ? box : nullptr;
}

bool clickBox(QWidget& parent, const char* name, const char* label)
{
    QMessageBox* box = shownBox(parent, name);
    QPushButton* button = box ? box->findChild<QPushButton*>(QLatin1String(label)) : nullptr;
    if (button)
        QTest::mouseClick(button, Qt::LeftButton);
    return button != nullptr;
}

}  // namespace

// The confirmed flow is the one deleted, though the list gave its band to another flow while
// the question was up (a search typed, an indexing pass publishing).
TEST(LibraryWindows, TheFlowConfirmedIsTheFlowDeleted)
{
    ShellFixture f;
    // "Match 018" first in the list, "Match 028" far below it.
    const auto folderOf = [](int n) { return QStringLiteral("shop/checkout/match-%1").arg(n, 3, 10, QLatin1Char('0')); };
    writePay(f.lib, folderOf(18), QStringLiteral("Match 018"));
    for (int n = 0; n < 30; ++n) {
        if (n != 18)
            writePay(f.lib, folderOf(n), QStringLiteral("Match %1").arg(n, 3, 10, QLatin1Char('0')));
    }
    const QString first = folderOf(18);
    const QString other = folderOf(28);
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    Window w{f.open()};
    w.window->show();
    ASSERT_TRUE(eventually([&] { return w.main().liveBand(first) != nullptr; }));
    ASSERT_EQ(w.main().liveBand(other), nullptr);
    FlowBand* band = w.main().liveBand(first);

    // While the question is up, searches leave "Match 018" alone, then "Match 029", then
    // "Match 028": the list gives the last the band that asked.
    f.dialogs->alertAnswers = {1};
    bool recycled = false;
    f.dialogs->whileAsking = [&](const RootDialogs::Alert&) {
        auto* search = w.root().gallery()->findChild<QLineEdit*>(QStringLiteral("gallerySearch"));
        search->setText(QStringLiteral("018"));
        eventually([&] { return w.main().items().size() == 2; });
        search->setText(QStringLiteral("029"));
        eventually([&] { return w.main().liveBand(folderOf(29)) != nullptr; });
        search->setText(QStringLiteral("028"));
        eventually([&] { return w.main().liveBand(other) != nullptr; });
        recycled = w.main().liveBand(other) == band;
    };
    QTest::mouseClick(band->deleteButton(), Qt::LeftButton);

    ASSERT_EQ(f.dialogs->alerts.size(), 1u);
    ASSERT_TRUE(recycled) << "the band shows another flow by the answer";
    EXPECT_EQ(f.dialogs->alerts[0].message,
              QStringLiteral("Delete \"Match 018\"? The folder and all its screens will be erased from disk."));
    EXPECT_FALSE(f.lib.exists(first + "/meta.json")) << "the flow the user confirmed is gone";
    EXPECT_TRUE(f.lib.exists(other + "/meta.json")) << "the flow that took its band survives";
}

// After a delete the tiles show the screens that are left, in both windows: none keeps the
// picture its file name held before the renumbering.
TEST(LibraryWindows, TilesShowWhatTheirFilesHoldAfterARenumbering)
{
    TwoWindows f;
    ASSERT_TRUE(f.first.showsPay({0, 1, 2, 3}));
    ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));

    f.first.click(1, true);  // B

    EXPECT_EQ(filesOf(f.lib, kPay), (std::vector<int>{0, 2, 3}));
    const std::vector<int> left{0, 2, 3};
    EXPECT_TRUE(f.first.showsPay(left)) << "the window that deleted";
    EXPECT_TRUE(f.second.showsPay(left)) << "the other window";

    // A second delete of the second card removes what it shows: C.
    f.second.click(1, true);
    EXPECT_EQ(filesOf(f.lib, kPay), (std::vector<int>{0, 3}));
    EXPECT_TRUE(f.first.showsPay({0, 3}));
    EXPECT_TRUE(f.dialogs->alerts.empty());
}

// C selected in one window, B deleted in the other: Delete in the first removes C.
TEST(LibraryWindows, ASelectionFollowsWhatAnotherWindowDid)
{
    TwoWindows f;
    ASSERT_TRUE(f.first.showsPay({0, 1, 2, 3}));
    ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
    f.first.click(2, false);  // select C
    ASSERT_EQ(f.first.model().selection().ids(), (QSet<ScreenID>{ScreenID{kPay, "03.png"}}));

    f.second.click(1, true);  // B, in the other window
    EXPECT_EQ(f.first.model().selection().ids(), (QSet<ScreenID>{ScreenID{kPay, "02.png"}}))
        << "the selection followed C to its new name";

    f.dialogs->alertAnswers = {1};
    QTest::mouseClick(f.first.bar().deleteButton(), Qt::LeftButton);
    EXPECT_EQ(filesOf(f.lib, kPay), (std::vector<int>{0, 3})) << "C went, D stayed";
}

// Screen 2 open in an editor, screen 1 deleted in another window: the blur and the original go
// to the screen the user blurred, under its new name, and no other screen is touched.
TEST(LibraryWindows, TheEditorSavesOntoTheScreenItShows)
{
    TwoWindows f;
    ASSERT_TRUE(f.first.showsPay({0, 1, 2, 3}));
    ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
    QTest::mouseDClick(f.first.cards().at(1)->tile(), Qt::LeftButton);
    ScreenEditorWindow* editor = nullptr;
    ASSERT_TRUE(eventually([&] {
        editor = f.first.window->findChild<ScreenEditorWindow*>();
        return editor && editor->editor().loadState() == ScreenEditor::LoadState::loaded;
    }));

    f.second.click(0, true);  // A, in the other window
    ASSERT_EQ(filesOf(f.lib, kPay), (std::vector<int>{1, 2, 3}));

    editor->editor().setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 1, 1}}});
    bool saved = false;
    editor->editor().save([&] { saved = true; });
    ASSERT_TRUE(eventually([&] { return saved || editor->editor().problem().has_value(); }));
    EXPECT_TRUE(saved) << editor->editor().problem().value_or(QString()).toStdString();

    const FlowMeta meta = f.lib.store().readMeta(kPay);
    EXPECT_TRUE(meta.screens[0].redactions.has_value()) << "B, now 01.png, carries the blur";
    EXPECT_FALSE(meta.screens[1].redactions.has_value());
    EXPECT_EQ(screenOf(QImage(f.lib.path(kPay + "/01.orig.png")).pixelColor(30, 65)), 1) << "its original kept";
    EXPECT_EQ(filesOf(f.lib, kPay)[1], 2) << "C untouched";
    EXPECT_FALSE(f.lib.exists(kPay + "/02.orig.png"));
}

// A name typed in one window is stored in the flow it was typed for and shown in the other
// window; when that flow left its folder meanwhile and another took it, nothing is renamed.
TEST(LibraryWindows, ATypedNameReachesTheFlowItWasTypedFor)
{
    for (const bool folderTaken : {false, true}) {
        SCOPED_TRACE(folderTaken ? "folder taken meanwhile" : "folder kept");
        TwoWindows f;
        FlowBand* band = f.first.main().liveBand(kPay);
        ASSERT_NE(band, nullptr);
        QLineEdit* field = band->nameField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Pay now"));
        if (folderTaken) {
            ASSERT_TRUE(f.second.root().library().deleteFlow(kPay));
            f.second.root().createFlow(QStringLiteral("Shop"), QStringLiteral("Pay"), QStringLiteral("Checkout"));
            ASSERT_EQ(f.lib.store().readMeta(kPay).name, QStringLiteral("Pay"));
        }
        field->clearFocus();  // the field left: the name is stored now

        if (folderTaken) {
            ASSERT_TRUE(eventually([&] { return !f.dialogs->alerts.empty(); }));
            EXPECT_EQ(f.dialogs->alerts.back().informative,
                      QStringLiteral("This flow changed in another window. Nothing was saved."));
            EXPECT_EQ(f.lib.store().readMeta(kPay).name, QStringLiteral("Pay")) << "the new flow keeps its name";
        } else {
            ASSERT_TRUE(eventually([&] { return f.lib.store().readMeta(kPay).name == QStringLiteral("Pay now"); }));
            EXPECT_TRUE(eventually([&] {
                const FlowBand* other = f.second.main().liveBand(kPay);
                return other && other->nameField()->text() == QStringLiteral("Pay now");
            })) << "the other window shows the stored name";
            EXPECT_TRUE(f.dialogs->alerts.empty());
        }
    }
}

// A flow made in one window scrolls that window's library to it, never the other's.
TEST(LibraryWindows, APendingScrollBelongsToTheWindowThatAskedForIt)
{
    TwoWindows f;
    std::vector<QString> firstScrolls;
    std::vector<QString> secondScrolls;
    QObject::connect(&f.first.model(), &GalleryModel::scrollAnnounced,
                     [&](const GalleryScrollRequest& r) { firstScrolls.push_back(r.id); });
    QObject::connect(&f.second.model(), &GalleryModel::scrollAnnounced,
                     [&](const GalleryScrollRequest& r) { secondScrolls.push_back(r.id); });
    const QString folder = f.first.root().createFlow(QStringLiteral("Shop"), QStringLiteral("Refund"),
                                                     QStringLiteral("Checkout"));
    ASSERT_TRUE(eventually([&] { return !firstScrolls.empty(); }));
    EXPECT_EQ(firstScrolls, std::vector<QString>{folder});
    EXPECT_TRUE(eventually([&] { return f.second.main().liveBand(folder) != nullptr; }))
        << "the other window lists the new flow";
    EXPECT_TRUE(secondScrolls.empty());
}

// A screen of a flow whose record can't be read, or of an empty flow, opens no editor: the
// band's Figma state is not held for one.
TEST(LibraryWindows, AnEditorThatNeverOpenedHoldsNothing)
{
    ShellFixture f;
    writePay(f.lib);
    const QString empty = QStringLiteral("shop/checkout/empty");
    f.lib.addFlow(empty, QStringLiteral("Empty"), QStringLiteral("Shop"), QStringLiteral("Checkout"));
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    Window w{f.open()};
    w.window->show();
    ASSERT_TRUE(eventually([&] { return w.cards().size() == 4; }));
    f.lib.writeFile(kPay + "/meta.json", "{ not json");

    for (const QString& folder : {kPay, empty}) {
        SCOPED_TRACE(folder.toStdString());
        const FlowBand* band = w.main().liveBand(folder);
        ASSERT_NE(band, nullptr);
        w.main().openScreen(band->flow(), QStringLiteral("01.png"));
        QCoreApplication::processEvents();
        EXPECT_EQ(w.window->findChild<ScreenEditorWindow*>(), nullptr);
        ASSERT_NE(w.main().figmaStates(), nullptr);
        EXPECT_TRUE(w.main().figmaStates()->of(band->flow()).idle()) << "no editor counted as open";
    }
}

namespace {

// What another window or program does to B while window 1's editor shows it, and where B is in
// the record afterwards (none: the editor must refuse).
struct CauseOnB {
    const char* cause;
    std::function<void(TwoWindows&)> act;
    std::optional<int> landsOn;
};
const CauseOnB kADeleted{"A deleted in the other window", [](TwoWindows& f) { f.second.click(0, true); }, 0};
const CauseOnB kBRewritten{"B's file rewritten outside", [](TwoWindows& f) { rewriteB(f.lib); }, std::nullopt};

// Opens B in window 1's editor, applies each cause, then lets `write` act in the editor and
// check the outcome against the record as it was just before.
void afterEachCause(std::initializer_list<CauseOnB> causes,
                    const std::function<void(const CauseOnB&, TwoWindows&, ScreenEditor&, const QByteArray&)>& write)
{
    for (const CauseOnB& c : causes) {
        SCOPED_TRACE(c.cause);
        TwoWindows f;
        ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
        ScreenEditorWindow* window = f.openEditor(1);  // B
        ASSERT_NE(window, nullptr);
        c.act(f);
        const QByteArray record = f.lib.readFile(kPay + "/meta.json");
        write(c, f, window->editor(), record);
        delete window;
    }
}

}  // namespace

// A pin placed in the editor lands on the screen the editor shows, wherever another window
// renumbered it; when that screen holds other pixels, nothing is stored and the editor says why.
TEST(LibraryWindows, APinFromTheEditorReachesTheScreenItShowsOrNothing)
{
    afterEachCause({kADeleted, kBRewritten},
                   [](const CauseOnB& c, TwoWindows& f, ScreenEditor& editor, const QByteArray& record) {
        editor.setMode(EditorTool::comment);
        editor.commentTap({30, 65}, QRectF(0, 0, 60, 130));
        editor.setCommentText(QStringLiteral("card number shows"));
        const bool stored = editor.commitComment();

        const FlowMeta meta = f.lib.store().readMeta(kPay);
        if (c.landsOn) {
            EXPECT_TRUE(stored) << editor.commentNote().value_or(QString()).toStdString();
            for (size_t i = 0; i < meta.screens.size(); ++i)
                EXPECT_EQ(meta.screens[i].comments.has_value(), int(i) == *c.landsOn) << meta.screens[i].filename.toStdString();
            EXPECT_EQ(filesOf(f.lib, kPay)[size_t(*c.landsOn)], 1) << "the pinned screen is B";
        } else {
            EXPECT_FALSE(stored);
            EXPECT_EQ(editor.commentNote().value_or(QString()).toStdString(), kStale.toStdString());
            EXPECT_TRUE(f.lib.readFile(kPay + "/meta.json") == record) << "nothing was written";
        }
    });
}

namespace {

// "Pay" with A, then the clips B and C; B of `frames` frames of `size`.
void writeClips(const TempLibrary& lib, QSize size = {64, 128}, int frames = 20)
{
    FlowMeta meta = lib.addFlow(kPay, QStringLiteral("Pay"), QStringLiteral("Shop"), QStringLiteral("Checkout"));
    meta.width = 60;
    meta.height = 130;
    ScreenRef still;
    still.filename = QStringLiteral("01.png");
    writeColoured(lib, kPay + "/01.png", kColours[0]);
    meta.screens.push_back(still);
    for (const int n : {2, 3}) {
        ScreenRef clip;
        clip.filename = QStringLiteral("0%1.mov").arg(n);
        writeClip(lib.path(kPay + "/" + clip.filename), n == 2 ? size : QSize(64, 128), n == 2 ? frames : 30, 30,
                  false);
        meta.screens.push_back(clip);
    }
    lib.store().writeMeta(meta, kPay);
    lib.store().appendToIndex(FlowStore::summary(meta, kPay));
}

// Every file of a folder, hidden ones too, with its bytes.
std::map<QString, QByteArray> folderFiles(const TempLibrary& lib, const QString& folder)
{
    std::map<QString, QByteArray> out;
    for (const QString& name : QDir(lib.path(folder)).entryList(QDir::Files | QDir::Hidden))
        out[name] = lib.readFile(folder.isEmpty() ? name : folder + "/" + name);
    return out;
}

}  // namespace

// A clip's zones are saved onto the clip the user loaded, or not at all: one rewritten outside
// leaves every clip and the record as they were.
TEST(LibraryWindows, AClipSaveReachesTheClipLoadedOrNothing)
{
    struct Case {
        const char* cause;
        std::function<void(TwoWindows&)> act;
    };
    const Case cases[] = {
        {"B's clip rewritten outside",
         [](TwoWindows& f) { writeClip(f.lib.path(kPay + "/02.mov"), {64, 128}, 15, 30, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        TwoWindows f({}, [](const TempLibrary& lib) { writeClips(lib); });
        ASSERT_TRUE(eventually([&] { return f.second.cards().size() == 3; }));
        ScreenEditorWindow* window = f.openEditor(1);  // B
        ASSERT_NE(window, nullptr);
        c.act(f);
        const QByteArray record = f.lib.readFile(kPay + "/meta.json");
        std::map<QString, QByteArray> clips;
        for (const QString& name : QDir(f.lib.path(kPay)).entryList(QDir::Files))
            clips[name] = f.lib.readFile(kPay + "/" + name);

        ScreenEditor& editor = window->editor();
        editor.setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 1, 1}}});
        editor.save();
        ASSERT_TRUE(eventually([&] { return !editor.working(); }, 5 * waitCeilingMs));

        EXPECT_EQ(editor.problem().value_or(QString()).toStdString(), ("Couldn't save: " + kStale).toStdString());
        EXPECT_FALSE(editor.savedFlash());
        EXPECT_TRUE(f.lib.readFile(kPay + "/meta.json") == record) << "the record is as it was";
        std::map<QString, QByteArray> after;
        for (const QString& name : QDir(f.lib.path(kPay)).entryList(QDir::Files))
            after[name] = f.lib.readFile(kPay + "/" + name);
        EXPECT_TRUE(after == clips) << "no clip rewritten, no original kept";
        delete window;
    }
}

// Cancel pressed while a clip is saved: the library is as it was before the save began (no
// copy of the clip kept as its original, nothing staged left at the root), the editor says "Not
// saved" and its zone is still there to save; once the zone is cleared, there is no original to
// compare with or revert to.
TEST(LibraryWindows, ACancelledClipSaveLeavesTheLibraryAsItWas)
{
    TwoWindows f({}, [](const TempLibrary& lib) { writeClips(lib, {480, 960}, 240); });
    ASSERT_TRUE(eventually([&] { return f.second.cards().size() == 3; }));
    QPointer<ScreenEditorWindow> window = f.openEditor(1);  // B
    ASSERT_TRUE(window);
    const auto closeOnExit = qScopeGuard([&] { delete window.data(); });
    const std::map<QString, QByteArray> flow = folderFiles(f.lib, kPay);
    const std::map<QString, QByteArray> root = folderFiles(f.lib, QString());
    ScreenEditor& editor = window->editor();
    auto* progress = window->findChild<QProgressBar*>(QStringLiteral("clipSaveProgress"));
    auto* cancel = window->findChild<QPushButton*>(QStringLiteral("clipSaveCancel"));
    ASSERT_TRUE(progress && cancel);

    drawZone(*window, window->canvas().rect().center());
    ASSERT_EQ(editor.shapes().size(), 1u);
    QTest::mouseClick(topBarButton(*window, "editorSave"), Qt::LeftButton);
    ASSERT_TRUE(editor.working());
    ASSERT_TRUE(eventually([&] { return progress->value() > 0; })) << "the bake is under way";
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !editor.working(); }, 5 * waitCeilingMs));

    EXPECT_TRUE(folderFiles(f.lib, kPay) == flow) << "the flow's folder, listing and bytes, is as it was";
    EXPECT_TRUE(eventually([&] { return folderFiles(f.lib, QString()) == root; })) << "nothing left at the root";
    auto* mark = window->topBar().findChild<QToolButton*>(QStringLiteral("editorSaved"));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisibleTo(&window->topBar()));
    EXPECT_EQ(mark->text(), QStringLiteral("Not saved"));
    tourGrab(*window, QStringLiteral("editor-clip-not-saved"));
    EXPECT_FALSE(editor.savedFlash());
    EXPECT_FALSE(editor.videoSaveFailed());
    EXPECT_TRUE(editor.hasUnsavedChanges()) << "the zone is still to be saved";

    QTest::mouseClick(window->toolColumn().findChild<QToolButton*>(QStringLiteral("editorClear")), Qt::LeftButton);
    ASSERT_TRUE(editor.shapes().empty());
    EXPECT_FALSE(topBarShows(*window, "editorOriginal"));
    EXPECT_FALSE(topBarShows(*window, "editorRevert"));
}

namespace {

// Which of A to E each tile of the editor's strip shows, once every tile has its picture.
std::vector<int> stripShows(EditorFilmstrip& strip, const std::vector<int>& wanted)
{
    std::vector<int> shown;
    eventually([&] {
        QCoreApplication::processEvents();
        shown.clear();
        for (int i = 0; i < strip.count(); ++i) {
            const QImage image = strip.thumbnail(i)->image();
            if (image.isNull() || strip.thumbnail(i)->isLoading())
                return false;
            shown.push_back(screenOf(image.pixelColor(image.width() / 2, image.height() / 2)));
        }
        return shown == wanted;
    });
    return shown;
}

}  // namespace

// Whatever another window does to the flow, each tile of the editor's strip keeps showing its
// screen (a deleted one leaves), and a click on a tile opens the screen that tile shows.
TEST(LibraryWindows, TheEditorsStripOpensTheScreenEachTileShows)
{
    struct Case {
        const char* cause;
        std::function<void(TwoWindows&)> act;
        std::vector<int> strip;  // which of A to D the strip shows, in order
    };
    const Case cases[] = {
        {"B deleted", [](TwoWindows& f) { f.second.click(1, true); }, {0, 2, 3}},
        {"reordered",
         [](TwoWindows& f) {
             f.second.model().library().reorderScreens(kPay, {"04.png", "03.png", "02.png", "01.png"});
         },
         {3, 2, 1, 0}},
        {"flow moved to another category",
         [](TwoWindows& f) {
             ASSERT_TRUE(f.second.model().library().renameCategory(QStringLiteral("Shop"), QStringLiteral("Checkout"),
                                                                    QStringLiteral("Billing")));
             ASSERT_FALSE(f.lib.exists(kPay + "/meta.json"));
         },
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        TwoWindows f;
        ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
        ScreenEditorWindow* window = f.openEditor(0);  // A
        ASSERT_NE(window, nullptr);
        c.act(f);
        ScreenEditor& editor = window->editor();
        EditorFilmstrip& strip = window->filmstrip();

        // Which of A to D each tile's file holds (what the tile shows when it is made again), and
        // which its picture shows once all have theirs.
        std::vector<int> files;
        for (int i = 0; i < strip.count(); ++i) {
            const QImage image(strip.thumbnail(i)->imagePath());
            files.push_back(image.isNull() ? -1 : screenOf(image.pixelColor(30, 65)));
        }
        EXPECT_EQ(files, c.strip) << "the tiles' files";
        EXPECT_EQ(stripShows(strip, c.strip), c.strip) << "what the strip shows";
        for (int i = strip.count() - 1; i >= 0; --i) {
            SCOPED_TRACE(i);
            QTest::mouseClick(strip.item(i), Qt::LeftButton);
            if (!eventually([&] { return editor.index() == i && editor.loadState() == ScreenEditor::LoadState::loaded; })) {
                ADD_FAILURE() << "the screen never loaded";
                break;
            }
            const QImage image = editor.image();
            EXPECT_EQ(screenOf(image.pixelColor(image.width() / 2, image.height() / 2)),
                      size_t(i) < files.size() ? files[size_t(i)] : -2)
                << "the editor opens what the tile shows";
        }
        delete window;
    }
}

// A capture session adding screens to "Pay" stores them in "Pay" wherever the other window
// (or another program) moved it, and adds nothing once "Pay" is gone: never into the flow that
// took its folder.
TEST(LibraryWindows, ACaptureAddsToTheFlowItWasStartedFor)
{
    const QString renamed = QStringLiteral("shop/checkout/pay-by-card");
    struct Case {
        const char* name;
        std::function<void(Window& other, const FlowStore& store)> meanwhile;
        QString landsIn;  // empty: refused
    };
    const CaptureScreen* shown = nullptr;  // the capture screen of the case under way
    const auto payAgain = [](Window& other) {
        other.root().createFlow(QStringLiteral("Shop"), QStringLiteral("Pay"), QStringLiteral("Checkout"));
    };
    const std::vector<Case> cases = {
        {"renamed in the other window, its folder taken",
         [&](Window& other, const FlowStore&) {
             QFuture<StoreOutcome> named = other.root().library().saveFlowName(kPay, QStringLiteral("Pay by card"));
             ASSERT_TRUE(eventually([&] { return named.isFinished(); }));
             ASSERT_EQ(named.result().kind(), StoreOutcome::Kind::done) << named.result().text().toStdString();
             EXPECT_TRUE(eventually([&] { return shown->banner()->text() == "Adding screens to: Pay by card"; }))
                 << "the banner follows a new name before any folder moves";
             ASSERT_TRUE(other.root().library().renameFolder(kPay, QStringLiteral("Pay by card")));
             payAgain(other);
         },
         renamed},
        {"renamed by another program, its folder taken",
         [&](Window&, const FlowStore& store) {
             ASSERT_EQ(store.renameFlow(kPay, QStringLiteral("Pay by card")), renamed);
             store.createEmptyFlow(QStringLiteral("Shop"), QStringLiteral("Pay"), QStringLiteral("Checkout"), Date::now());
         },
         renamed},
        {"deleted in the other window, its folder taken",
         [&](Window& other, const FlowStore&) {
             ASSERT_TRUE(other.root().library().deleteFlow(kPay));
             payAgain(other);
         },
         QString()},
        {"renumbered in the other window",
         [&](Window& other, const FlowStore&) { other.click(0, true); },
         kPay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureRig rig;
        TwoWindows f(captureHooks(rig));
        ASSERT_TRUE(f.first.showsPay({0, 1, 2, 3}));
        ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
        const QString payId = f.lib.store().readMeta(kPay).id;

        QTest::mouseClick(f.first.main().liveBand(kPay)->addButton(), Qt::LeftButton);
        auto* screen = f.first.window->findChild<CaptureScreen*>();
        ASSERT_NE(screen, nullptr);
        shown = screen;
        CaptureScreenModel& capture = screen->model();
        ASSERT_TRUE(rig.feed(capture.capture()));
        QTest::mouseClick(screen->controlBar()->startButton(), Qt::LeftButton);
        capture.spaceKey();
        ASSERT_TRUE(eventually([&] { return capture.session().screenCount() == 1; }));

        c.meanwhile(f.second, f.lib.store());
        if (HasFatalFailure())
            return;
        if (c.name == std::string("renamed in the other window, its folder taken")) {
            EXPECT_EQ(screen->banner()->text(), "Adding screens to: Pay by card") << "the banner follows the rename";
        }
        QTest::mouseClick(screen->controlBar()->stopButton(), Qt::LeftButton);

        if (c.landsIn.isEmpty()) {
            ASSERT_TRUE(eventually([&] { return capture.errorMessage().has_value(); }));
            EXPECT_EQ(*capture.errorMessage(),
                      "Couldn't add screens: This flow changed in another window. Nothing was added.");
            EXPECT_EQ(screen->errorLine()->text(), *capture.errorMessage());
            EXPECT_TRUE(capture.session().isRecording()) << "the staged screen is kept";
            EXPECT_EQ(capture.session().screenCount(), 1);
        } else {
            ASSERT_TRUE(eventually([&] { return f.first.root().section() == AppSection::flows; }));
            const FlowMeta meta = f.lib.store().readMeta(c.landsIn);
            EXPECT_EQ(meta.id, payId);
            EXPECT_EQ(meta.screens.size(), c.landsIn == kPay ? 4u : 5u) << "the still joined Pay";
        }
        if (c.landsIn != kPay) {
            const FlowMeta taken = f.lib.store().readMeta(kPay);
            EXPECT_NE(taken.id, payId);
            EXPECT_TRUE(taken.screens.empty()) << "the flow that took the folder is untouched";
            EXPECT_FALSE(f.lib.exists(kPay + "/01.png"));
        }
    }
}

// Adding screens to "Pay" fails at Stop once the other window deleted it. Cancel ends that
// session and its target with it: the banner goes, and the next session, started without
// leaving Capture, saves as a new flow through the finish sheet.
namespace {

const QString kPayAgain = QStringLiteral("shop/uncategorized/pay-again");

// Stop names the staged screens as a new flow, "Pay again", and the window goes to the library.
void stopAsNewFlow(CaptureScreen& screen, Window& window, const char* why)
{
    QTest::mouseClick(screen.controlBar()->stopButton(), Qt::LeftButton);
    FinishSessionSheet* sheet = screen.finishSheet();
    ASSERT_NE(sheet, nullptr) << why;
    ASSERT_TRUE(eventually([&] { return sheet->isVisible(); }));
    sheet->applicationField()->setText(QStringLiteral("Shop"));
    sheet->nameField()->setText(QStringLiteral("Pay again"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return window.root().section() == AppSection::flows; }));
}

}  // namespace

TEST(LibraryWindows, CancelAfterAFailedAppendMakesTheNextSessionANewFlow)
{
    CaptureRig rig;
    TwoWindows f(captureHooks(rig));
    ASSERT_TRUE(f.first.showsPay({0, 1, 2, 3}));
    ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
    QTest::mouseClick(f.first.main().liveBand(kPay)->addButton(), Qt::LeftButton);
    auto* screen = f.first.window->findChild<CaptureScreen*>();
    ASSERT_NE(screen, nullptr);
    CaptureScreenModel& capture = screen->model();
    ASSERT_TRUE(rig.feed(capture.capture()));
    EXPECT_TRUE(screen->banner()->isVisible());
    QTest::mouseClick(screen->controlBar()->startButton(), Qt::LeftButton);
    capture.spaceKey();
    ASSERT_TRUE(eventually([&] { return capture.session().screenCount() == 1; }));
    ASSERT_TRUE(f.second.root().library().deleteFlow(kPay));
    QTest::mouseClick(screen->controlBar()->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return capture.errorMessage().has_value(); }));
    EXPECT_EQ(*capture.errorMessage(), "Couldn't add screens: This flow changed in another window. Nothing was added.");

    QTest::mouseClick(screen->controlBar()->cancelButton(), Qt::LeftButton);
    ASSERT_FALSE(capture.session().isRecording());
    EXPECT_FALSE(screen->banner()->isVisibleTo(screen)) << "no flow to add to any more";
    EXPECT_EQ(f.first.root().section(), AppSection::capture);

    QTest::mouseClick(screen->controlBar()->startButton(), Qt::LeftButton);
    ASSERT_TRUE(capture.session().isRecording());
    EXPECT_EQ(capture.session().appendTarget(), std::nullopt);
    capture.spaceKey();
    ASSERT_TRUE(eventually([&] { return capture.session().screenCount() == 1; }));
    ASSERT_NO_FATAL_FAILURE(stopAsNewFlow(*screen, f.first, "a new flow is named"));
    const QString folder = kPayAgain;
    ASSERT_TRUE(f.lib.exists(folder + "/meta.json"));
    EXPECT_EQ(f.lib.store().readMeta(folder).screens.size(), 1u);
    EXPECT_FALSE(f.lib.exists(kPay + "/meta.json"));
}

// The user's report: screens captured for "Pay" while the other window deleted it. Stop can't
// add them, says so and offers to name a new flow for them at once; the sheet closed, the
// session goes on, Cancel asks before throwing anything away, and the next Stop offers the
// naming again. Saved, the new flow holds the still exactly as it was staged.
TEST(LibraryWindows, ScreensStagedForADeletedFlowAreSavedAsANewFlow)
{
    CaptureRig rig;
    std::vector<CaptureConfirmation> asked;
    RootHooks hooks;
    hooks.makeCapture = [&](AppSettings& s, const std::optional<CaptureAppendTarget>& target,
                            std::function<void(const QString&)> onSaved, QWidget* parent) {
        CaptureScreenOptions options;
        options.services = rig.services();
        options.confirm = [&](QWidget*, const CaptureConfirmation& q) {
            asked.push_back(q);
            return false;  // Keep
        };
        return new CaptureScreen(s, target, std::move(onSaved), std::move(options), parent);
    };
    TwoWindows f(std::move(hooks));
    ASSERT_TRUE(f.first.showsPay({0, 1, 2, 3}));
    ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
    QTest::mouseClick(f.first.main().liveBand(kPay)->addButton(), Qt::LeftButton);
    auto* screen = f.first.window->findChild<CaptureScreen*>();
    ASSERT_NE(screen, nullptr);
    CaptureScreenModel& capture = screen->model();
    ASSERT_TRUE(rig.feed(capture.capture()));
    QTest::mouseClick(screen->controlBar()->startButton(), Qt::LeftButton);
    capture.spaceKey();
    ASSERT_TRUE(eventually([&] { return capture.session().screenCount() == 1; }));
    const QString staged = capture.session().stagedThumbnails().front();
    const QByteArray still = f.lib.readFile(QDir(f.lib.root()).relativeFilePath(staged));
    ASSERT_FALSE(still.isEmpty());

    ASSERT_TRUE(f.second.root().library().deleteFlow(kPay));
    QTest::mouseClick(screen->controlBar()->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return screen->finishSheet() && screen->finishSheet()->isVisible(); }))
        << "the naming of a new flow is offered";
    EXPECT_EQ(screen->errorLine()->text(),
              "Couldn't add screens: This flow changed in another window. Nothing was added.");
    EXPECT_FALSE(screen->banner()->isVisibleTo(screen)) << "no flow to add to any more";
    QTest::mouseClick(screen->finishSheet()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !screen->finishSheet() || !screen->finishSheet()->isVisible(); }));
    EXPECT_TRUE(capture.session().isRecording()) << "closing the sheet keeps the session";

    QTest::mouseClick(screen->controlBar()->cancelButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Cancel session? The 1 captured screen will be lost.");
    EXPECT_TRUE(capture.session().isRecording()) << "Keep keeps it";
    EXPECT_EQ(capture.session().stagedThumbnails(), QStringList{staged});

    ASSERT_NO_FATAL_FAILURE(stopAsNewFlow(*screen, f.first, "Stop names a new flow from now on"));
    const QString folder = kPayAgain;
    ASSERT_TRUE(f.lib.exists(folder + "/meta.json"));
    const FlowMeta meta = f.lib.store().readMeta(folder);
    ASSERT_EQ(meta.screens.size(), 1u);
    EXPECT_TRUE(f.lib.readFile(folder + "/" + meta.screens[0].filename) == still) << "the still, byte for byte";
    EXPECT_FALSE(f.lib.exists(kPay + "/meta.json"));
    EXPECT_TRUE(eventually([&] { return f.second.main().liveBand(folder) != nullptr; })) << "the other window shows it";
}

// A screen dragged without being selected is the screen the user grabbed: when the other window
// renumbered the flow during the drag, the drop moves or reorders nothing and says so.
TEST(LibraryWindows, ADraggedScreenIsTheScreenGrabbed)
{
    const QString refund = QStringLiteral("shop/checkout/refund");
    struct Case {
        const char* name;
        QString target;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"moved into another flow", refund, "This screen changed in another window. Nothing was moved."},
        {"reordered in its flow", kPay, "This screen changed in another window. Nothing was reordered."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoWindows f({}, [&](const TempLibrary& lib) {
            writePay(lib);
            writePay(lib, refund, QStringLiteral("Refund"));
        });
        ASSERT_TRUE(eventually([&] { return f.first.cards(refund).size() == 4 && f.second.cards(refund).size() == 4; }));
        ASSERT_TRUE(f.first.showsPay({0, 1, 2, 3}));
        ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));

        // B grabbed in the first window, nothing selected; the other window deletes A meanwhile
        // (C is 02.png now), then B is dropped at the end of the target's row.
        bool dropped = false;
        f.first.main().dragRunner = [&](QDrag&) {
            f.second.click(0, true);
            ASSERT_EQ(filesOf(f.lib, kPay), (std::vector<int>{1, 2, 3}));
            QCoreApplication::processEvents();
            FlowBand* band = f.first.main().liveBand(c.target);
            ASSERT_NE(band, nullptr);
            ScreenCard* last = band->cards().back();
            const QPoint at = last->mapTo(band, QPoint(last->width() * 3 / 4, 20));
            QMimeData data;
            data.setText(ScreenDrop::payloadText({kPay, QStringLiteral("02.png")}));
            QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(band, &enter);
            QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(band, &drop);
            dropped = drop.isAccepted();
        };
        QWidget* grabbed = f.first.cards().at(1)->overlay();
        const QPoint from(20, 20);
        QMouseEvent press(QEvent::MouseButtonPress, from, grabbed->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(grabbed, &press);
        const QPoint to = from + QPoint(QApplication::startDragDistance() + 10, 0);
        QMouseEvent move(QEvent::MouseMove, to, grabbed->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grabbed, &move);
        if (HasFatalFailure())
            return;

        ASSERT_TRUE(dropped);
        // A move between flows runs in the background; its refusal arrives with its end.
        ASSERT_TRUE(eventually([&] { return !f.dialogs->alerts.empty(); }));
        EXPECT_EQ(filesOf(f.lib, kPay), (std::vector<int>{1, 2, 3})) << "C stays where it was";
        EXPECT_EQ(filesOf(f.lib, refund), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(f.dialogs->alerts.back().informative, QString::fromUtf8(c.refusal));
    }
}

// A move or a duplicate made in one window reaches the other as the flows it touched: that
// window reads those two records again and shows their screens, and reads nothing else (its
// lists stay as they are, the untouched flow's entry is the same object).
TEST(LibraryWindows, AnotherWindowReadsAgainOnlyTheFlowsAMoveOrDuplicateTouched)
{
    const QString refund = QStringLiteral("shop/checkout/refund");
    const QString other = QStringLiteral("shop/checkout/other");
    struct Case {
        const char* what;
        std::function<void(SelectionBar&)> act;
        std::vector<int> pay;     // which of A to D each flow shows afterwards
        std::vector<int> refund;
    };
    const Case cases[] = {
        {"B and C duplicated", [](SelectionBar& bar) { bar.duplicateSelection(); }, {0, 1, 2, 1, 2, 3}, {0, 1, 2, 3}},
        {"B and C moved to Refund", [&](SelectionBar& bar) { bar.moveTo(refund); }, {0, 3}, {0, 1, 2, 3, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoWindows f({}, [&](const TempLibrary& lib) {
            writePay(lib);
            writePay(lib, refund, QStringLiteral("Refund"));
            writePay(lib, other, QStringLiteral("Other"));
        });
        ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
        ASSERT_TRUE(eventually([&] { return f.second.shown(refund) == std::vector<int>{0, 1, 2, 3}; }));
        FlowLibrary& library = f.second.root().library();
        const auto entryOf = [&](const QString& folder) -> const FlowSummary* {
            for (const FlowSummary& s : library.summaries()) {
                if (s.folderName == folder)
                    return &s;
            }
            return nullptr;
        };
        const FlowSummary* otherEntry = entryOf(other);
        ASSERT_NE(otherEntry, nullptr);
        QSignalSpy reloaded(&library, &FlowLibrary::summariesChanged);
        QSignalSpy regrouped(&f.second.model(), &GalleryModel::categoriesChanged);

        f.first.model().selection().setIds({ScreenID{kPay, "02.png"}, ScreenID{kPay, "03.png"}});
        c.act(f.first.bar());
        ASSERT_TRUE(eventually([&] { return !f.first.bar().isBusy(); }));
        ASSERT_EQ(filesOf(f.lib, kPay), c.pay);
        ASSERT_EQ(filesOf(f.lib, refund), c.refund);

        EXPECT_TRUE(f.second.showsPay(c.pay)) << "the other window shows Pay's screens";
        EXPECT_TRUE(eventually([&] {
            QCoreApplication::processEvents();
            return f.second.shown(refund) == c.refund;
        })) << "and Refund's";
        ASSERT_TRUE(entryOf(kPay) && entryOf(refund));
        EXPECT_EQ(entryOf(kPay)->screenCount, qint64(c.pay.size()));
        EXPECT_EQ(entryOf(refund)->screenCount, qint64(c.refund.size()));
        EXPECT_EQ(reloaded.count(), 0) << "the other window read the whole library again";
        EXPECT_EQ(regrouped.count(), 0);
        EXPECT_EQ(entryOf(other), otherEntry) << "the untouched flow's entry was made again";
        EXPECT_TRUE(f.dialogs->alerts.empty());
    }
}

namespace {

// The files of the flow, in its order, as the strip's tiles name them.
std::vector<std::string> flowFiles(const TempLibrary& lib, const QString& folder = kPay)
{
    std::vector<std::string> out;
    for (const ScreenRef& screen : lib.store().readMeta(folder).screens)
        out.push_back(QDir::cleanPath(lib.path(folder + QLatin1Char('/') + screen.filename)).toStdString());
    return out;
}

std::vector<std::string> stripFiles(const EditorFilmstrip& strip)
{
    std::vector<std::string> out;
    for (int i = 0; i < strip.count(); ++i)
        out.push_back(QDir::cleanPath(strip.thumbnail(i)->imagePath()).toStdString());
    return out;
}

// "Pay" as always, and "Card" in the same category with one screen, E.
void writePayAndCard(const TempLibrary& lib)
{
    writePay(lib);
    const QString card = QStringLiteral("shop/checkout/card");
    FlowMeta meta = lib.addFlow(card, QStringLiteral("Card"), QStringLiteral("Shop"), QStringLiteral("Checkout"));
    meta.width = 60;
    meta.height = 130;
    ScreenRef e;
    e.filename = QStringLiteral("01.png");
    meta.screens.push_back(e);
    writeColoured(lib, card + "/01.png", kColours[4]);
    lib.store().writeMeta(meta, card);
    lib.store().appendToIndex(FlowStore::summary(meta, card));
}

// The editor on C with a zone drawn, the strip as the flow is after another window's change:
// C stays open and ringed with its zone, and a save still reaches C.
void expectStripFollowsWithCOpen(TwoWindows& f, ScreenEditorWindow* window, const std::vector<int>& order)
{
    ScreenEditor& editor = window->editor();
    EditorFilmstrip& strip = window->filmstrip();
    EXPECT_EQ(stripFiles(strip), flowFiles(f.lib)) << "the strip lists the flow's files in its order";
    EXPECT_EQ(stripShows(strip, order), order);
    const int c = int(std::find(order.begin(), order.end(), 2) - order.begin());
    EXPECT_EQ(editor.index(), c) << "C is still the open screen";
    EXPECT_EQ(QDir::cleanPath(editor.imageURL()).toStdString(), flowFiles(f.lib).at(size_t(c)));
    EXPECT_EQ(screenOf(editor.image().pixelColor(30, 65)), 2);
    EXPECT_EQ(editor.shapes().size(), 1u) << "its zone is still there";
    EXPECT_FALSE(editor.pendingIndex().has_value());
    EXPECT_EQ(editor.title().toStdString(), "Screen " + std::to_string(c + 1));
    ASSERT_EQ(window->filmstrip().count(), int(order.size()));
    // The ring is on C's tile: it alone is drawn at full strength.
    for (int i = 0; i < strip.count(); ++i) {
        auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(strip.item(i)->graphicsEffect());
        ASSERT_NE(opacity, nullptr);
        EXPECT_EQ(opacity->opacity() == 1.0, i == c) << i;
    }

    bool saved = false;
    editor.save([&] { saved = true; });
    ASSERT_TRUE(eventually([&] { return saved || editor.problem().has_value(); }));
    EXPECT_TRUE(saved) << editor.problem().value_or(QString()).toStdString();
    const FlowMeta meta = f.lib.store().readMeta(kPay);
    for (size_t i = 0; i < meta.screens.size(); ++i)
        EXPECT_EQ(meta.screens[i].redactions.has_value(), int(i) == c) << "the zone lands on C alone";
}

}  // namespace

// The editor open on C, another window reorders the flow: the strip takes the flow's new order,
// C stays open, ringed, with what the user drew on it.
TEST(LibraryWindows, TheEditorsStripTakesTheFlowsNewOrder)
{
    TwoWindows f;
    ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
    ScreenEditorWindow* window = f.openEditor(2);  // C
    ASSERT_NE(window, nullptr);
    window->editor().setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 0.5, 0.5}}});

    f.second.model().library().reorderScreens(kPay, {"04.png", "03.png", "01.png", "02.png"});  // D, C, A, B
    ASSERT_EQ(filesOf(f.lib, kPay), (std::vector<int>{3, 2, 0, 1}));
    expectStripFollowsWithCOpen(f, window, {3, 2, 0, 1});
    delete window;
}

// Screens that join the flow in another window join the open editor's strip where the flow has
// them; C stays open.
TEST(LibraryWindows, ScreensAddedElsewhereJoinTheEditorsStrip)
{
    struct Case {
        const char* cause;
        std::function<void(TwoWindows&)> act;
        std::vector<int> order;  // which of A to E the flow holds after it
    };
    const Case cases[] = {
        {"E moved in before B",
         [](TwoWindows& f) {
             ASSERT_TRUE(waitFor(f.second.model()
                                     .library()
                                     .moveScreensInBackground(QStringLiteral("shop/checkout/card"), {"01.png"}, kPay, 1)
                                     .done));
         },
         {0, 4, 1, 2, 3}},
        {"B duplicated",
         [](TwoWindows& f) {
             ASSERT_TRUE(waitFor(f.second.model().library().duplicateScreensInBackground(kPay, {"02.png"}).done));
         },
         {0, 1, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        TwoWindows f({}, writePayAndCard);
        ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
        ScreenEditorWindow* window = f.openEditor(2);  // C
        ASSERT_NE(window, nullptr);
        window->editor().setShapes(
            {RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 0.5, 0.5}}});
        c.act(f);
        ASSERT_EQ(filesOf(f.lib, kPay), c.order);
        expectStripFollowsWithCOpen(f, window, c.order);
        delete window;
    }
}

// A name typed in the editor is stored for the screen it was typed on, or, when that screen's
// file holds other bytes by then, nowhere: the editor says so and keeps the typed name.
TEST(LibraryWindows, ATitleTypedInTheEditorReachesItsScreenOrNothing)
{
    afterEachCause({kADeleted, kBRewritten},
                   [](const CauseOnB& c, TwoWindows& f, ScreenEditor& editor, const QByteArray& record) {
        editor.beginTitleEditing();
        editor.setTitleText(QStringLiteral("Card form"));
        editor.endTitleEditing();

        const FlowMeta meta = f.lib.store().readMeta(kPay);
        if (c.landsOn) {
            EXPECT_FALSE(editor.problem().has_value()) << editor.problem().value_or(QString()).toStdString();
            for (size_t i = 0; i < meta.screens.size(); ++i)
                EXPECT_EQ(meta.screens[i].name.has_value(), int(i) == *c.landsOn) << meta.screens[i].filename.toStdString();
            EXPECT_EQ(filesOf(f.lib, kPay)[size_t(*c.landsOn)], 1) << "the named screen is B";
        } else {
            EXPECT_EQ(editor.problem().value_or(QString()).toStdString(), kStale.toStdString());
            EXPECT_TRUE(f.lib.readFile(kPay + "/meta.json") == record) << "nothing was written";
        }
        EXPECT_EQ(editor.titleText().toStdString(), "Card form") << "what the user typed stays";
    });
}

// Screens renamed in another window show their new names in the open editor: in the strip and,
// for the open screen, in its title. A title being edited in this editor stays as it is until
// the editing ends; then what was typed is stored, or, with nothing typed, the new name shows.
TEST(LibraryWindows, TheEditorShowsTheNamesGivenElsewhere)
{
    struct Case {
        const char* what;
        bool editing;
        std::optional<QString> typed;
        const char* whileEditing;  // C's title until the editing ends
        const char* after;         // C's title and stored name afterwards
    };
    const Case cases[] = {
        {"nothing edited", false, std::nullopt, "Review", "Review"},
        {"C's title field open, nothing typed", true, std::nullopt, "Screen 3", "Review"},
        {"a title being typed on C", true, QStringLiteral("Mine"), "Mine", "Mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoWindows f;
        ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
        ScreenEditorWindow* window = f.openEditor(2);  // C
        ASSERT_NE(window, nullptr);
        ScreenEditor& editor = window->editor();
        EditorFilmstrip& strip = window->filmstrip();
        if (c.editing)
            editor.beginTitleEditing();
        if (c.typed)
            editor.setTitleText(*c.typed);

        FlowLibrary& other = f.second.model().library();
        ASSERT_TRUE(other.renameScreen(kPay, QStringLiteral("02.png"), QStringLiteral("Card form")));
        ASSERT_TRUE(other.renameScreen(kPay, QStringLiteral("03.png"), QStringLiteral("Review")));
        const auto tip = [&](int i) { return strip.item(i)->toolTip().toStdString(); };
        ASSERT_EQ(strip.count(), 4);
        EXPECT_EQ(tip(0), PlainText::toolTip(QStringLiteral("Screen 1")).toStdString());
        EXPECT_EQ(tip(1), PlainText::toolTip(QStringLiteral("Card form")).toStdString()) << "B's new name";
        EXPECT_EQ(tip(2), PlainText::toolTip(QString::fromUtf8(c.whileEditing)).toStdString());
        EXPECT_EQ(editor.title().toStdString(), c.whileEditing);
        EXPECT_EQ(editor.titleEditing(), c.editing);

        editor.endTitleEditing();
        EXPECT_FALSE(editor.problem().has_value()) << editor.problem().value_or(QString()).toStdString();
        EXPECT_EQ(f.lib.store().readMeta(kPay).screens.at(2).name, std::optional<QString>(QString::fromUtf8(c.after)))
            << "the name given last is stored";
        EXPECT_EQ(editor.title().toStdString(), c.after);
        EXPECT_EQ(editor.titleText().toStdString(), c.after);
        EXPECT_EQ(tip(2), PlainText::toolTip(QString::fromUtf8(c.after)).toStdString());
        delete window;
    }
}

// A screen whose picture is still loading when another window renumbers its file shows up, read
// from its new name: it never stays "loading" and never shows the screen that took its old name.
// One deleted while it loads closes the editor, which says so.
TEST(LibraryWindows, AScreenLoadingWhileItsFileIsRenamedElsewhereShows)
{
    struct Case {
        const char* what;
        bool clip;        // C is a clip of blue frames
        bool cDeleted;    // C itself deleted, not A
    };
    const Case cases[] = {
        {"a still renumbered", false, false},
        {"a clip renumbered", true, false},
        {"a still deleted", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoWindows f({}, [&](const TempLibrary& lib) {
            writePay(lib);
            if (!c.clip)
                return;
            FlowMeta meta = lib.store().readMeta(kPay);
            QFile::remove(lib.path(kPay + "/03.png"));
            meta.screens[2].filename = QStringLiteral("03.mov");
            writeColourClip(lib.path(kPay + "/03.mov"), {60, 130}, 30, std::vector<QColor>(15, kColours[2]));
            lib.store().writeMeta(meta, kPay);
        });
        ASSERT_TRUE(eventually([&] { return f.second.cards().size() == 4; }));
        QPointer<ScreenEditorWindow> window = f.openEditor(0);  // A
        ASSERT_TRUE(window);
        ScreenEditor& editor = window->editor();

        // C's tile clicked; before its picture is back, A (or C) is deleted in the other window.
        QTest::mouseClick(window->filmstrip().item(2), Qt::LeftButton);
        ASSERT_EQ(editor.loadState(), ScreenEditor::LoadState::loading);
        f.second.click(c.cDeleted ? 2 : 0, true);
        if (c.cDeleted) {
            // D, now 03.png, is never shown for it.
            EXPECT_TRUE(eventually([&] { return window.isNull(); })) << "the editor closed";
            QMessageBox* note = shownBox(*f.first.window, "editorGoneNote");
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(note->text(), QStringLiteral("\"Screen 3\" was deleted from \"Pay\" in another window."));
            continue;
        }
        EXPECT_TRUE(eventually([&] { return editor.loadState() != ScreenEditor::LoadState::loading; }))
            << "still loading";
        const QString renamed = f.lib.path(kPay + (c.clip ? "/02.mov" : "/02.png"));
        ASSERT_EQ(QDir::cleanPath(editor.imageURL()).toStdString(), QDir::cleanPath(renamed).toStdString());
        EXPECT_EQ(editor.loadState(), ScreenEditor::LoadState::loaded)
            << editor.loadFailure().value_or(QString()).toStdString();
        EXPECT_EQ(editor.index(), 1);
        if (c.clip) {
            ASSERT_NE(editor.player(), nullptr);
            EXPECT_EQ(QDir::cleanPath(editor.player()->path()).toStdString(), QDir::cleanPath(renamed).toStdString())
                << "the clip plays from its name";
            ASSERT_TRUE(eventually([&] { return !editor.videoFrame().isNull(); }));
            EXPECT_EQ(screenOf(editor.videoFrame().pixelColor(editor.videoFrame().width() / 2,
                                                              editor.videoFrame().height() / 2)),
                      2);
        } else {
            EXPECT_EQ(screenOf(editor.image().pixelColor(30, 65)), 2) << "C is shown";
            EXPECT_TRUE(eventually([&] { return !editor.blurred().isNull(); })) << "no blur preview";
        }
        // A save acts on what is shown: the editor remembers C as it is under its new name.
        editor.setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 0.5, 0.5}}});
        bool saved = false;
        editor.save([&] { saved = true; });
        ASSERT_TRUE(eventually([&] { return saved || editor.problem().has_value(); }, 5 * waitCeilingMs));
        EXPECT_TRUE(saved) << editor.problem().value_or(QString()).toStdString();
        const FlowMeta meta = f.lib.store().readMeta(kPay);
        for (size_t i = 0; i < meta.screens.size(); ++i)
            EXPECT_EQ(meta.screens[i].redactions.has_value(), i == 1) << "the zone lands on C alone";
        delete window;
    }
}

namespace {

// Each screen of "Pay" with one stored line, its name ("Alpha" for A...), already translated
// into Spanish and Catalan.
void writePayWithText(const TempLibrary& lib)
{
    writePay(lib);
    const char* words[] = {"Alpha", "Bravo", "Charlie", "Delta"};
    OCRSidecar sidecar;
    sidecar.version = OCRSidecar::currentVersion;
    for (int i = 0; i < 4; ++i) {
        const QString file = QStringLiteral("0%1.png").arg(i + 1);
        const QString word = QString::fromLatin1(words[i]);
        const std::vector<TextLine> lines{TextLine{
            word, NormRect{0.1, 0.4, 0.8, 0.1},
            std::map<QString, QString>{{QStringLiteral("es"), word + " es"}, {QStringLiteral("ca"), word + " ca"}}}};
        sidecar.screens[file] = OCRSidecar::Entry{ScreenOCR::searchBlob(lines),
                                                  FileTimes::modificationSeconds(lib.path(kPay + "/" + file)), lines};
    }
    lib.writeFile(kPay + "/ocr.json", FlowStore::encoder().encode(sidecar));
}

}  // namespace

// The translation overlay over C follows C when another window renumbers it: another language
// reads C's lines, and a save that blurs C drops the lines of its old pixels.
TEST(LibraryWindows, TheTranslationOverlayFollowsItsScreen)
{
    TwoWindows f({}, writePayWithText);
    f.settings->setTranslationLanguage(QStringLiteral("es"));
    f.settings->setShowTranslation(true);
    ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
    ScreenEditorWindow* window = f.openEditor(2);  // C
    ASSERT_NE(window, nullptr);
    ScreenEditor& editor = window->editor();
    const auto overlay = [&] { return window->translation().translation().model(); };
    const auto lines = [&] {
        QStringList out;
        if (overlay())
            for (const TextLine& line : overlay()->lines())
                out << line.text;
        return out;
    };
    ASSERT_TRUE(eventually([&] { return lines() == QStringList{"Charlie"}; })) << lines().join(',').toStdString();

    f.second.click(0, true);  // A, in the other window: C is 02.png now, D 03.png
    ASSERT_EQ(filesOf(f.lib, kPay), (std::vector<int>{1, 2, 3}));
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(QDir::cleanPath(overlay()->path()).toStdString(), QDir::cleanPath(editor.imageURL()).toStdString()) << "bound to C's new name";

    f.settings->setTranslationLanguage(QStringLiteral("ca"));
    EXPECT_TRUE(eventually([&] { return overlay() && overlay()->language() == "ca" && !lines().isEmpty(); }));
    EXPECT_EQ(lines().join(',').toStdString(), "Charlie") << "another language reads C's lines";

    editor.setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 1, 1}}});
    bool saved = false;
    editor.save([&] { saved = true; });
    ASSERT_TRUE(eventually([&] { return saved || editor.problem().has_value(); }));
    ASSERT_TRUE(saved) << editor.problem().value_or(QString()).toStdString();
    EXPECT_TRUE(eventually([&] { return overlay() && !lines().contains("Charlie"); }))
        << "the lines of C's old pixels are gone";
    delete window;
}

// Both windows have B open in an editor. What one saves or reverts the other shows at once, with
// Original and Revert as the disk has them, and what it draws after is saved, not refused. With
// changes of its own it says the screen changed and reloads only when asked.
TEST(LibraryWindows, AnOpenEditorShowsWhatAnotherWindowSavedOrReverted)
{
    TwoWindows f;
    ASSERT_TRUE(f.first.showsPay({0, 1, 2, 3}));
    ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
    ScreenEditorWindow* one = f.openEditor(1);
    ScreenEditorWindow* two = f.openEditorIn(f.second, 1);
    ASSERT_TRUE(one && two);
    const QPoint middle = one->canvas().rect().center();
    const QPoint lower = middle + QPoint(0, 40);
    ASSERT_TRUE(eventually([&] { return screenOf(canvasPixel(*two, middle)) == 1; }));
    const QColor plain = canvasPixel(*two, middle);

    drawZone(*one, middle);
    ASSERT_TRUE(clickSave(*one)) << one->editor().problem().value_or(QString()).toStdString();
    ASSERT_TRUE(eventually([&] { return canvasPixel(*one, middle) != plain; })) << "the first shows its blur";
    EXPECT_TRUE(eventually([&] { return canvasPixel(*two, middle) == canvasPixel(*one, middle); }))
        << "the other shows the blur saved: " << canvasPixel(*two, middle).name().toStdString();
    EXPECT_TRUE(topBarShows(*two, "editorOriginal"));
    EXPECT_TRUE(topBarShows(*two, "editorRevert"));
    EXPECT_FALSE(two->editor().hasUnsavedChanges());

    // The other window draws on it now and saves: stored beside the first zone.
    drawZone(*two, lower);
    EXPECT_TRUE(clickSave(*two)) << two->editor().problem().value_or(QString()).toStdString();
    EXPECT_EQ(f.lib.store().readMeta(kPay).screens[1].redactions.value_or(std::vector<RedactShape>{}).size(), 2u);
    EXPECT_TRUE(eventually([&] { return canvasPixel(*one, lower) == canvasPixel(*two, lower); })) << "and shown in the first";

    // Reverted in the first: the other shows B untouched, with nothing to compare or revert.
    QTest::mouseClick(topBarButton(*one, "editorRevert"), Qt::LeftButton);
    ASSERT_TRUE(clickBox(*one, "editorRevertQuestion", "Revert"));
    EXPECT_TRUE(eventually([&] { return canvasPixel(*two, middle) == plain && canvasPixel(*two, lower) == plain; }));
    EXPECT_TRUE(eventually([&] { return !topBarShows(*two, "editorOriginal") && !topBarShows(*two, "editorRevert"); }));
    EXPECT_TRUE(two->editor().shapes().empty());

    // With a zone of its own unsaved, the other says B changed: its zone stays until it reloads.
    drawZone(*two, lower);
    drawZone(*one, middle);
    ASSERT_TRUE(clickSave(*one));
    QMessageBox* offer = shownBox(*two, "editorReloadOffer");
    ASSERT_NE(offer, nullptr) << "the other says the screen changed";
    EXPECT_EQ(offer->text(), QStringLiteral("This screen changed in another window."));
    tourGrab(*offer, QStringLiteral("editor-reload-offer"));
    EXPECT_EQ(two->editor().shapes().size(), 1u);
    EXPECT_NE(canvasPixel(*two, lower), plain) << "its own zone shows";
    EXPECT_EQ(canvasPixel(*two, middle), plain) << "the other's not yet";
    EXPECT_TRUE(two->editor().hasUnsavedChanges());
    ASSERT_TRUE(clickBox(*two, "editorReloadOffer", "Reload"));
    EXPECT_TRUE(eventually([&] { return canvasPixel(*two, middle) == canvasPixel(*one, middle); }));
    EXPECT_EQ(canvasPixel(*two, lower), plain) << "its own zone was dropped";
    EXPECT_FALSE(two->editor().hasUnsavedChanges());
    EXPECT_TRUE(topBarShows(*two, "editorOriginal"));
    delete one;
    delete two;
}

const QString kCard = QStringLiteral("shop/checkout/card");

// B open with an unsaved blur; the other window moves B into "Card": the editor goes with it, to
// Card's strip and counter, and the blur is saved on B there.
TEST(LibraryWindows, AnEditorFollowsItsScreenIntoAnotherFlow)
{
    TwoWindows f({}, writePayAndCard);
    ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
    ScreenEditorWindow* window = f.openEditor(1);  // B
    ASSERT_NE(window, nullptr);
    auto* counter = window->topBar().findChild<QLabel*>(QStringLiteral("editorCounter"));
    ASSERT_EQ(counter->text(), QStringLiteral("2 / 4"));
    drawZone(*window, window->canvas().rect().center());
    ASSERT_TRUE(window->editor().hasUnsavedChanges());

    ASSERT_TRUE(waitFor(f.second.model().library().moveScreensInBackground(kPay, {"02.png"}, kCard, 1).done));
    ASSERT_EQ(filesOf(f.lib, kCard), (std::vector<int>{4, 1}));

    ScreenEditor& editor = window->editor();
    EXPECT_EQ(counter->text(), QStringLiteral("2 / 2"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Card"));
    EXPECT_EQ(stripFiles(window->filmstrip()), flowFiles(f.lib, kCard)) << "Card's strip";
    EXPECT_EQ(stripShows(window->filmstrip(), {4, 1}), (std::vector<int>{4, 1}));
    EXPECT_EQ(editor.index(), 1);
    EXPECT_EQ(editor.shapes().size(), 1u) << "the blur is still there";

    const QByteArray pay = f.lib.readFile(kPay + "/meta.json");
    ASSERT_TRUE(clickSave(*window)) << editor.problem().value_or(QString()).toStdString();
    const FlowMeta card = f.lib.store().readMeta(kCard);
    EXPECT_FALSE(card.screens[0].redactions.has_value());
    EXPECT_TRUE(card.screens[1].redactions.has_value()) << "saved on B in Card";
    EXPECT_EQ(screenOf(QImage(f.lib.path(kCard + "/02.orig.png")).pixelColor(30, 65)), 1) << "B's original kept";
    EXPECT_EQ(f.lib.readFile(kPay + "/meta.json"), pay) << "Pay untouched";

    // Moving in the strip stays in Card.
    QTest::mouseClick(window->filmstrip().item(0), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return editor.index() == 0 && editor.loadState() == ScreenEditor::LoadState::loaded; }));
    EXPECT_EQ(screenOf(editor.image().pixelColor(30, 65)), 4);
    delete window;
}

// The screen open in the editor, or its whole flow, deleted in another window: the editor closes
// and the window says what happened; nothing it held is written anywhere.
TEST(LibraryWindows, AnEditorWhoseScreenOrFlowIsDeletedElsewhereClosesAndSaysSo)
{
    struct Case {
        const char* cause;
        bool unsaved;
        std::function<void(TwoWindows&)> act;
        QString note;
    };
    const Case cases[] = {
        {"B deleted", false, [](TwoWindows& f) { f.second.click(1, true); },
         QStringLiteral("\"Screen 2\" was deleted from \"Pay\" in another window.")},
        {"the flow deleted, with a zone unsaved", true,
         [](TwoWindows& f) {
             f.dialogs->alertAnswers = {1};
             QTest::mouseClick(f.second.main().liveBand(kPay)->deleteButton(), Qt::LeftButton);
             ASSERT_TRUE(eventually([&] { return !f.lib.exists(kPay); }));
         },
         QStringLiteral("\"Screen 2\" was deleted with the flow \"Pay\" in another window.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        TwoWindows f;
        ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
        QPointer<ScreenEditorWindow> window = f.openEditor(1);  // B
        ASSERT_TRUE(window);
        if (c.unsaved)
            drawZone(*window, window->canvas().rect().center());
        c.act(f);

        EXPECT_TRUE(eventually([&] { return window.isNull(); })) << "the editor closed";
        QMessageBox* note = shownBox(*f.first.window, "editorGoneNote");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), c.note);
        EXPECT_EQ(note->informativeText().isEmpty(), !c.unsaved) << note->informativeText().toStdString();
        tourGrab(*note, QStringLiteral("editor-gone-note-") + QString::number(c.unsaved));
        EXPECT_TRUE(f.first.window->findChildren<ScreenEditorWindow*>().isEmpty());
        if (f.lib.exists(kPay)) {
            EXPECT_EQ(filesOf(f.lib, kPay), (std::vector<int>{0, 2, 3}));
        }
        QTest::mouseClick(note->button(QMessageBox::Ok), Qt::LeftButton);
        delete window;
    }
}
