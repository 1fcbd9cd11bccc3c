// Two windows on one library, and one window whose list changes under a question: every
// action reaches what the user chose, or nothing and says so.
#include "app/shell_fixture.h"
#include "capture/capture_screen_model.h"
#include "editor/screen_editor.h"
#include "gallery/flow_band_figma.h"
#include "gallery/flow_band_figma_states.h"
#include "gallery/gallery_model.h"
#include "gallery/screen_drop.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/gallery_view.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/gallery/screen_card.h"
#include "views/gallery/selection_bar.h"
#include "views/capture/capture_control_bar.h"
#include "views/capture/capture_screen.h"
#include "views/redaction/screen_editor_window.h"
#include "support/capture_rig.h"
#include "support/future_wait.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

const QString kPay = QStringLiteral("shop/checkout/pay");
// The four screens of "Pay", A to D, each its own colour.
const QColor kColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};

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

// Which of A to D a colour is (thumbnails are JPEG: near enough); -1 for none.
int screenOf(const QColor& colour)
{
    for (int i = 0; i < 4; ++i) {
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

    // `more`: flows written beside "Pay" before the windows open.
    explicit TwoWindows(RootHooks hooks = {}, const std::function<void(const TempLibrary&)>& more = {})
        : ShellFixture(std::move(hooks))
    {
        writePay(lib);
        if (more)
            more(lib);
        settings->setSelectedApp(QStringLiteral("Shop"));
        first.window = open();
        second.window = open();
        first.window->show();
        second.window->show();
    }
};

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
    QTest::qWait(10);
    EXPECT_EQ(firstScrolls, std::vector<QString>{folder});
    EXPECT_TRUE(secondScrolls.empty());
    EXPECT_TRUE(eventually([&] { return f.second.main().liveBand(folder) != nullptr; }))
        << "the other window lists the new flow";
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
    const auto payAgain = [](Window& other) {
        other.root().createFlow(QStringLiteral("Shop"), QStringLiteral("Pay"), QStringLiteral("Checkout"));
    };
    const std::vector<Case> cases = {
        {"renamed in the other window, its folder taken",
         [&](Window& other, const FlowStore&) {
             QFuture<bool> named = other.root().library().saveFlowName(kPay, QStringLiteral("Pay by card"));
             ASSERT_TRUE(eventually([&] { return named.isFinished(); }) && named.result());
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
        RootHooks hooks;
        hooks.makeCapture = [&rig](AppSettings& s, const std::optional<CaptureAppendTarget>& target,
                                   std::function<void(const QString&)> onSaved, QWidget* parent) {
            CaptureScreenOptions options;
            options.services = rig.services();
            return new CaptureScreen(s, target, std::move(onSaved), std::move(options), parent);
        };
        TwoWindows f(std::move(hooks));
        ASSERT_TRUE(f.first.showsPay({0, 1, 2, 3}));
        ASSERT_TRUE(f.second.showsPay({0, 1, 2, 3}));
        const QString payId = f.lib.store().readMeta(kPay).id;

        QTest::mouseClick(f.first.main().liveBand(kPay)->addButton(), Qt::LeftButton);
        auto* screen = f.first.window->findChild<CaptureScreen*>();
        ASSERT_NE(screen, nullptr);
        CaptureScreenModel& capture = screen->model();
        ASSERT_TRUE(rig.feed(capture.capture()));
        QTest::mouseClick(screen->controlBar()->startButton(), Qt::LeftButton);
        capture.spaceKey();
        ASSERT_TRUE(eventually([&] { return capture.session().screenCount() == 1; }));

        c.meanwhile(f.second, f.lib.store());
        if (HasFatalFailure())
            return;
        if (c.name == std::string("renamed in the other window, its folder taken"))
            EXPECT_EQ(screen->banner()->text(), "Adding screens to: Pay by card") << "the banner follows the rename";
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
        TwoWindows f({}, [&](const TempLibrary& lib) { writePay(lib, refund, QStringLiteral("Refund")); });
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
        EXPECT_EQ(filesOf(f.lib, kPay), (std::vector<int>{1, 2, 3})) << "C stays where it was";
        EXPECT_EQ(filesOf(f.lib, refund), (std::vector<int>{0, 1, 2, 3}));
        ASSERT_FALSE(f.dialogs->alerts.empty());
        EXPECT_EQ(f.dialogs->alerts.back().informative, QString::fromUtf8(c.refusal));
    }
}
