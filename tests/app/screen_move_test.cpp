// Screens moved from the selection bar of a window: the move runs off the main thread, a
// cancel leaves both flows byte for byte as they were, and only the flows it touched are read
// again.
#include "app/shell_fixture.h"
#include "gallery/gallery_model.h"
#include "gallery/screen_drop.h"
#include "library/flow_library.h"
#include "storage/store_journal.h"
#include "editor/screen_editor.h"
#include "views/gallery/category_title.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_sidebar.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/gallery/sidebar_list.h"
#include "views/redaction/screen_editor_window.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/gallery_view.h"
#include "views/gallery/screen_card.h"
#include "views/gallery/selection_bar.h"
#include "support/sidebar_drop.h"
#include "support/future_wait.h"

#include <QAction>
#include <QDropEvent>
#include <QCryptographicHash>
#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QDir>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace zembra;
using namespace zembra::test;

namespace {

const QString kClip = QStringLiteral("shop/checkout/clip");
const QString kPay = QStringLiteral("shop/checkout/pay");
const QString kOther = QStringLiteral("shop/checkout/other");
const QString kFind = QStringLiteral("shop/maps/find");
constexpr qint64 kClipBytes = qint64(128) << 20;

// One window on a library whose "clip" flow holds a still and a 128 MB clip, beside "pay" and
// "other" with a still each, and "find" with a still in another category.
struct MoveWindow : ShellFixture {
    MainWindow* window = nullptr;

    MoveWindow()
    {
        addScreensFlow(lib, kClip, QStringLiteral("Shop"), QStringLiteral("Checkout"), {{"01.png", 10}, {"02.mov", 0}});
        QFile clip(lib.path(kClip + "/02.mov"));
        EXPECT_TRUE(clip.resize(kClipBytes));  // sparse, but read as 128 MB
        addScreensFlow(lib, kPay, QStringLiteral("Shop"), QStringLiteral("Checkout"), {{"01.png", 20}});
        addScreensFlow(lib, kOther, QStringLiteral("Shop"), QStringLiteral("Checkout"), {{"01.png", 30}});
        addScreensFlow(lib, kFind, QStringLiteral("Shop"), QStringLiteral("Maps"), {{"01.png", 40}});
        settings->setSelectedApp(QStringLiteral("Shop"));
        window = open();
        window->show();
        EXPECT_TRUE(waitForIndexing(library()));
        EXPECT_TRUE(eventually([&] { return main().liveBand(kPay) != nullptr; }));
    }

    FlowLibrary& library() const { return window->root().library(); }
    GalleryView& gallery() const { return *window->root().gallery(); }
    GalleryMain& main() const { return *static_cast<GalleryMain*>(gallery().content()); }
    SelectionBar& bar() const { return *gallery().selectionBar(); }
    SidebarList& sidebar() const { return *static_cast<GallerySidebar*>(gallery().sidebar())->list(); }
    // The window's editors, and the one of them done loading its screen (the clips here are no
    // real video: theirs fail).
    std::vector<ScreenEditorWindow*> editors() const
    {
        std::vector<ScreenEditorWindow*> out;
        for (ScreenEditorWindow* editor : window->findChildren<ScreenEditorWindow*>()) {
            if (editor->isVisible())
                out.push_back(editor);
        }
        return out;
    }
    ScreenEditor* loadedEditor() const
    {
        const std::vector<ScreenEditorWindow*> open = editors();
        if (open.size() != 1)
            return nullptr;
        const ScreenEditor::LoadState state = open[0]->editor().loadState();
        return state == ScreenEditor::LoadState::loaded || state == ScreenEditor::LoadState::failed ? &open[0]->editor()
                                                                                                    : nullptr;
    }

    // Chooses "pay" in the bar's "Move to" menu with the clip selected.
    void moveClip() const
    {
        gallery().model().selection().setIds({ScreenID{kClip, QStringLiteral("02.mov")}});
        bar().fillMoveMenu();
        for (QAction* action : bar().moveMenu()->actions()) {
            if (action->text() == QStringLiteral("Shop/Checkout/pay")) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu entry for the target flow";
    }

    // Every file of the flow's folder (hidden ones too) with a hash of its bytes.
    QMap<QString, QByteArray> contents(const QString& folder) const
    {
        QMap<QString, QByteArray> out;
        const QDir dir(lib.path(folder));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            QCryptographicHash hash(QCryptographicHash::Sha1);
            hash.addData(&file);
            out.insert(name, hash.result());
        }
        return out;
    }
};

// Holds the window's background copies (or moves) at their first file until released, or a
// ceiling well past the action under test.
struct HeldWork {
    std::atomic<bool> working{false};
    std::atomic<bool> release{false};
    std::atomic<bool> ceilingReached{false};

    enum class Of { copies, moves };
    HeldWork(FlowLibrary& library, Of of)
    {
        library.adjustEditingStore = [this, of](FlowStore& store) {
            if (of == Of::copies) {
                store.fileCopier = [this, copy = store.fileCopier](const QString& from, const QString& to) {
                    hold();
                    copy(from, to);
                };
            } else {
                store.fileMover = [this, move = store.fileMover](const QString& from, const QString& to) {
                    hold();
                    move(from, to);
                };
            }
        };
    }

    void hold()
    {
        working = true;
        const QDeadlineTimer ceiling(10'000);
        while (!release && !ceiling.hasExpired())
            QThread::msleep(2);
        ceilingReached = !release;
    }
};

// Counts the main thread's timer ticks, from any thread.
struct Ticks {
    std::atomic<int> count{0};
    QTimer timer;

    Ticks()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++count; });
        timer.start(1);
    }
};

}  // namespace

// The clip's move is done off the main thread: its event loop turns while the store moves the
// file. Cancelled while a move is under way, both flows and the index are left byte for byte
// as they were and the selection stays.
TEST(ScreenMove, TheSelectionBarMovesOffTheMainThreadAndACancelLeavesBothFlows)
{
    MoveWindow w;
    Ticks ticks;
    // The store's first file move waits, up to a ceiling, for the main thread to tick; the
    // second run's waits until Cancel was pressed.
    std::atomic<int> ticksDuringMove{-1};
    std::atomic<bool> holdForCancel{true};
    std::atomic<bool> cancelPressed{false};
    w.library().adjustEditingStore = [&](FlowStore& store) {
        auto first = std::make_shared<std::atomic<bool>>(true);
        store.fileMover = [&, first, move = store.fileMover](const QString& from, const QString& to) {
            if (first->exchange(false)) {
                const QDeadlineTimer ceiling(5000);
                if (holdForCancel) {
                    while (!cancelPressed && !ceiling.hasExpired())
                        QThread::msleep(2);
                } else {
                    const int before = ticks.count;
                    while (ticks.count < before + 5 && !ceiling.hasExpired())
                        QThread::msleep(2);
                    ticksDuringMove = ticks.count - before;
                }
            }
            move(from, to);
        };
    };

    const QMap<QString, QByteArray> clipBefore = w.contents(kClip), payBefore = w.contents(kPay);
    const QByteArray indexBefore = w.lib.readFile(QStringLiteral("index.json"));
    ASSERT_EQ(clipBefore.size(), 3);  // meta.json, 01.png, 02.mov

    w.moveClip();
    ASSERT_TRUE(eventually([&] { return w.bar().cancelButton()->isVisible(); }))
        << "a move that takes longer than the delay shows Cancel";
    EXPECT_TRUE(w.bar().progressBar()->isVisible());
    EXPECT_FALSE(w.bar().moveButton()->isEnabled());
    QTest::mouseClick(w.bar().cancelButton(), Qt::LeftButton);
    cancelPressed = true;
    ASSERT_TRUE(eventually([&] { return !w.bar().isBusy(); }));
    EXPECT_EQ(w.contents(kClip), clipBefore);
    EXPECT_EQ(w.contents(kPay), payBefore);
    EXPECT_EQ(w.lib.readFile(QStringLiteral("index.json")), indexBefore);
    EXPECT_EQ(w.gallery().model().selection().ids(), (QSet<ScreenID>{{kClip, "02.mov"}}));

    holdForCancel = false;
    w.moveClip();
    ASSERT_TRUE(eventually([&] { return !w.bar().isBusy(); }));
    EXPECT_GE(ticksDuringMove, 5) << "the main thread stood still while the clip moved";
    EXPECT_EQ(QFileInfo(w.lib.path(kPay + "/02.mov")).size(), kClipBytes);
    EXPECT_FALSE(w.lib.exists(kClip + "/02.mov"));
    EXPECT_TRUE(w.gallery().model().selection().ids().isEmpty());
}

// After the move only the two flows it touched are read again: the library's lists are not
// rebuilt, the other flow's entry is the same object, and the bands of both flows show their
// new screens.
TEST(ScreenMove, AMoveReadsAgainOnlyTheFlowsItTouched)
{
    MoveWindow w;
    FlowLibrary& library = w.library();
    const auto entryOf = [&](const QString& folder) -> const FlowSummary* {
        for (const FlowSummary& s : library.summaries()) {
            if (s.folderName == folder)
                return &s;
        }
        return nullptr;
    };
    const FlowSummary* other = entryOf(kOther);
    ASSERT_TRUE(other);
    const FlowSummary otherBefore = *other;
    QSignalSpy rebuilt(&library, &FlowLibrary::summariesChanged);
    QSignalSpy categories(&w.gallery().model(), &GalleryModel::categoriesChanged);
    QSignalSpy updated(&library, &FlowLibrary::flowSummaryChanged);
    QSignalSpy told(&library, &FlowLibrary::changedHere);

    w.moveClip();
    ASSERT_TRUE(eventually([&] { return !w.bar().isBusy(); }));

    EXPECT_EQ(rebuilt.count(), 0) << "the whole library was read again";
    EXPECT_EQ(categories.count(), 0);
    QSet<QString> touched;
    for (const QList<QVariant>& args : updated)
        touched.insert(args.at(0).toString());
    EXPECT_EQ(touched, (QSet<QString>{kClip, kPay}));
    EXPECT_EQ(entryOf(kOther), other) << "the other flow's entry was replaced";
    EXPECT_EQ(*other, otherBefore);
    ASSERT_TRUE(entryOf(kPay) && entryOf(kClip));
    EXPECT_EQ(entryOf(kPay)->screenCount, 2);
    EXPECT_EQ(entryOf(kClip)->screenCount, 1);
    ASSERT_EQ(told.count(), 1) << "the feed hears of the move";
    EXPECT_TRUE(told.at(0).at(0).value<LibraryChange>().touches(kPay));
    EXPECT_EQ(library.mediaIndex().at(kPay), (MediaCounts{1, 1}));
    EXPECT_TRUE(eventually([&] {
        const FlowBand* pay = w.main().liveBand(kPay);
        const FlowBand* clip = w.main().liveBand(kClip);
        return pay && clip && pay->cards().size() == 2 && clip->cards().size() == 1;
    })) << "the bands show the moved clip where it went";
}

// While a long duplicate holds its flow, a screen of another flow is deleted from its card at
// once: the main thread does not wait for the copy. The duplicate then ends as it would have.
TEST(ScreenMove, ADeleteInAnotherFlowDoesNotWaitForALongDuplicate)
{
    MoveWindow w;
    // The copy of the clip waits until the delete is done, or a ceiling well past it.
    HeldWork held(w.library(), HeldWork::Of::copies);
    auto& [copying, release, ceilingReached] = held;
    w.gallery().model().selection().setIds({ScreenID{kClip, QStringLiteral("02.mov")}});
    QTest::mouseClick(w.bar().duplicateButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return copying.load(); }));

    ScreenCard* card = w.main().liveBand(kPay)->cards().at(0);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(card->overlay(), &enter);
    QTest::mouseClick(card->overlay(), Qt::LeftButton, {}, card->deleteButtonRect().center().toPoint());
    const bool heldThroughDelete = !ceilingReached;
    EXPECT_TRUE(heldThroughDelete) << "the delete waited for the copy";
    EXPECT_FALSE(w.lib.exists(kPay + "/01.png"));
    const std::optional<FlowMeta> pay = w.lib.store().readMetaIfReadable(kPay);
    EXPECT_TRUE(!pay || pay->screens.empty()) << "its last screen went, and the flow with it";
    release = true;

    ASSERT_TRUE(eventually([&] { return !w.bar().isBusy(); }));
    const FlowMeta clip = w.lib.store().readMeta(kClip);
    ASSERT_EQ(clip.screens.size(), 3u);
    EXPECT_EQ(clip.screens[2].filename, QStringLiteral("03.mov"));
    EXPECT_EQ(QFileInfo(w.lib.path(kClip + "/03.mov")).size(), kClipBytes);
    EXPECT_EQ(QFileInfo(w.lib.path(kClip + "/02.mov")).size(), kClipBytes);
    EXPECT_TRUE(JournalRun::pending(w.lib.store()).isEmpty());
    EXPECT_TRUE(w.dialogs->alerts.empty());
}

// A screen of the flow a long duplicate is copying into, deleted from its card: the window
// does not wait for the copy. The card shows the delete as pending and takes no second click;
// once the copy is done, the screen the user chose goes, under whatever name the copy gave it.
TEST(ScreenMove, ADeleteInTheFlowOfALongDuplicateIsPendingUntilTheCopyEnds)
{
    struct Case {
        const char* duplicated;
        const char* deleted;
        std::vector<QString> left;
    };
    const Case cases[] = {
        // The clip is copied; the still before it is deleted and the clips move up.
        {"02.mov", "01.png", {QStringLiteral("01.mov"), QStringLiteral("02.mov")}},
        // The still is copied; the clip after it, renumbered by the copy, is deleted.
        {"01.png", "02.mov", {QStringLiteral("01.png"), QStringLiteral("02.png")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        MoveWindow w;
        HeldWork held(w.library(), HeldWork::Of::copies);
        auto& [copying, release, ceilingReached] = held;
        w.gallery().model().selection().setIds({ScreenID{kClip, QString::fromLatin1(c.duplicated)}});
        QTest::mouseClick(w.bar().duplicateButton(), Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return copying.load(); }));

        const auto cardOf = [&](const QString& filename) -> ScreenCard* {
            const FlowBand* band = w.main().liveBand(kClip);
            for (ScreenCard* card : band ? band->cards() : std::vector<ScreenCard*>{}) {
                if (card->isVisible() && card->id().filename == filename)
                    return card;
            }
            return nullptr;
        };
        ScreenCard* card = cardOf(QString::fromLatin1(c.deleted));
        ASSERT_NE(card, nullptr);
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(card->overlay(), &enter);
        const QPoint button = card->deleteButtonRect().center().toPoint();
        QTest::mouseClick(card->overlay(), Qt::LeftButton, {}, button);
        const bool heldThroughDelete = !ceilingReached;
        ASSERT_TRUE(heldThroughDelete) << "the delete waited for the copy";
        EXPECT_TRUE(w.lib.exists(kClip + "/" + c.deleted)) << "nothing goes before the copy is done";
        EXPECT_TRUE(card->isDeletePending()) << "the card shows the delete as pending";
        EXPECT_FALSE(card->deleteButtonShown());
        EXPECT_FALSE(card->selectButtonShown());
        QTest::mouseClick(card->overlay(), Qt::LeftButton, {}, button);  // the user clicks again
        QTest::qWait(50);
        EXPECT_TRUE(w.lib.exists(kClip + "/" + c.deleted));
        EXPECT_TRUE(w.bar().isBusy()) << "the copy still runs";
        release = true;

        ASSERT_TRUE(eventually([&] {
            const std::optional<FlowMeta> meta = w.lib.store().readMetaIfReadable(kClip);
            return !w.bar().isBusy() && meta && meta->screens.size() == c.left.size();
        })) << "the copy is done, then the delete";
        const FlowMeta clip = w.lib.store().readMeta(kClip);
        std::vector<QString> names;
        for (const ScreenRef& screen : clip.screens)
            names.push_back(screen.filename);
        EXPECT_EQ(names, c.left);
        for (const QString& name : names) {
            if (name.endsWith(QStringLiteral(".mov"))) {
                EXPECT_EQ(QFileInfo(w.lib.path(kClip + "/" + name)).size(), kClipBytes) << name.toStdString();
            }
        }
        EXPECT_EQ(QDir(w.lib.path(kClip)).entryList(QDir::Files).size(), c.left.size() + 1) << "the screens and meta.json";
        EXPECT_TRUE(JournalRun::pending(w.lib.store()).isEmpty());
        EXPECT_TRUE(w.dialogs->alerts.empty());
        EXPECT_TRUE(eventually([&] {
            const FlowBand* band = w.main().liveBand(kClip);
            if (!band)
                return false;
            int shown = 0;
            for (const ScreenCard* each : band->cards()) {
                if (each->isVisible()) {
                    ++shown;
                    if (each->isDeletePending())
                        return false;
                }
            }
            return shown == int(c.left.size());
        })) << "the band shows what is left, nothing pending";
    }
}

// What the user does in a flow a long duplicate or move is writing into, the window does not
// wait for: the action returns while the work is still held. It is kept until the work is done,
// then reaches the flow and screens the user acted on, under the names the work gave them.
TEST(ScreenMove, ActionsInTheFlowOfALongCopyOrMoveWaitForItWithoutHoldingUpTheWindow)
{
    enum class Work { duplicate, moveToPay };
    struct Case {
        const char* name;
        Work work;
        const char* screen;  // of the clip's flow, that the work takes
        size_t questions;  // alerts the action asks; any more report a failure
        std::function<void(MoveWindow&)> act;
        // True once the copy and the action are done.
        std::function<bool(MoveWindow&)> done;
        std::function<void(MoveWindow&)> check;
    };
    const auto cardOf = [](MoveWindow& w, const QString& filename) -> ScreenCard* {
        const FlowBand* band = w.main().liveBand(kClip);
        for (ScreenCard* card : band ? band->cards() : std::vector<ScreenCard*>{}) {
            if (card->isVisible() && card->id().filename == filename)
                return card;
        }
        return nullptr;
    };
    const auto screens = [](MoveWindow& w) {
        const std::optional<FlowMeta> meta = w.lib.store().readMetaIfReadable(kClip);
        return meta ? meta->screens : std::vector<ScreenRef>{};
    };
    const Case cases[] = {
        // The still is copied after itself, so the clip the name is typed for becomes 03.mov.
        {"a screen's name typed on its card", Work::duplicate, "01.png", 0,
         [&](MoveWindow& w) {
             ScreenCard* card = cardOf(w, QStringLiteral("02.mov"));
             ASSERT_NE(card, nullptr);
             card->nameField()->setFocus();
             QTest::keyClicks(card->nameField(), QStringLiteral("Pay"));
         },
         [&](MoveWindow& w) {
             const std::vector<ScreenRef> now = screens(w);
             return now.size() == 3 && now[2].name == QStringLiteral("Pay");
         },
         [&](MoveWindow& w) {
             const std::vector<ScreenRef> now = screens(w);
             EXPECT_EQ(now[2].filename, QStringLiteral("03.mov"));
             EXPECT_FALSE(now[0].name.has_value());
             EXPECT_FALSE(now[1].name.has_value()) << "the copy that took the clip's old name";
         }},
        // The clip is dragged before the still while the still is copied: the clip ends first,
        // before the still it was dropped on and its copy.
        {"a screen dragged to the front of its flow", Work::duplicate, "01.png", 0,
         [&](MoveWindow& w) {
             ScreenCard* grabbed = cardOf(w, QStringLiteral("02.mov"));
             ScreenCard* first = cardOf(w, QStringLiteral("01.png"));
             ASSERT_TRUE(grabbed && first);
             bool dropped = false;
             w.main().dragRunner = [&](QDrag&) {
                 FlowBand* band = w.main().liveBand(kClip);
                 const QPoint at = first->mapTo(band, QPoint(first->width() / 4, 20));
                 QMimeData data;
                 data.setText(ScreenDrop::payloadText({kClip, QStringLiteral("02.mov")}));
                 QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
                 QCoreApplication::sendEvent(band, &enter);
                 QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
                 QCoreApplication::sendEvent(band, &drop);
                 dropped = drop.isAccepted();
             };
             QWidget* overlay = grabbed->overlay();
             const QPoint from(20, 20);
             QMouseEvent press(QEvent::MouseButtonPress, from, overlay->mapToGlobal(from), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(overlay, &press);
             const QPoint to = from + QPoint(QApplication::startDragDistance() + 10, 0);
             QMouseEvent move(QEvent::MouseMove, to, overlay->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
             QCoreApplication::sendEvent(overlay, &move);
             EXPECT_TRUE(dropped);
         },
         [&](MoveWindow& w) {
             const std::vector<ScreenRef> now = screens(w);
             return now.size() == 3 && now[0].isClip();
         },
         [&](MoveWindow& w) {
             const std::vector<ScreenRef> now = screens(w);
             EXPECT_EQ(QFileInfo(w.lib.path(kClip + "/" + now[0].filename)).size(), kClipBytes);
             EXPECT_FALSE(now[1].isClip());
             EXPECT_FALSE(now[2].isClip());
         }},
        // The flow is deleted from its band, confirmed, while its clip is copied.
        {"the flow deleted from its band", Work::duplicate, "02.mov", 1,
         [&](MoveWindow& w) {
             w.dialogs->alertAnswers = {1};
             QTest::mouseClick(w.main().liveBand(kClip)->deleteButton(), Qt::LeftButton);
             ASSERT_EQ(w.dialogs->alerts.size(), 1u) << "the question was asked";
             EXPECT_TRUE(w.lib.exists(kClip + "/meta.json")) << "nothing goes before the copy is done";
         },
         [&](MoveWindow& w) { return !w.lib.exists(kClip); },
         [&](MoveWindow& w) {
             EXPECT_TRUE(w.lib.exists(kPay + "/01.png"));
             EXPECT_TRUE(w.lib.exists(kOther + "/01.png"));
             EXPECT_TRUE(eventually([&] { return w.main().liveBand(kClip) == nullptr; }));
         }},
        // A name typed on the band and submitted with Return while the clip is copied: the
        // folder follows the name once the copy is in it.
        {"the flow's folder renamed from its band", Work::duplicate, "02.mov", 0,
         [&](MoveWindow& w) {
             QLineEdit* field = w.main().liveBand(kClip)->nameField();
             field->setFocus();
             field->selectAll();
             QTest::keyClicks(field, QStringLiteral("Later"));
             QTest::keyClick(field, Qt::Key_Return);
         },
         [&](MoveWindow& w) { return w.lib.exists(QStringLiteral("shop/checkout/later/meta.json")); },
         [&](MoveWindow& w) {
             const FlowMeta later = w.lib.store().readMeta(QStringLiteral("shop/checkout/later"));
             EXPECT_EQ(later.name, QStringLiteral("Later"));
             ASSERT_EQ(later.screens.size(), 3u);
             EXPECT_EQ(QFileInfo(w.lib.path(QStringLiteral("shop/checkout/later/03.mov"))).size(), kClipBytes);
             EXPECT_FALSE(w.lib.exists(kClip));
         }},
        // The clip is moved into "pay" while a name is typed for pay's still there.
        {"a screen's name typed in the flow a move goes into", Work::moveToPay, "02.mov", 0,
         [&](MoveWindow& w) {
             const FlowBand* band = w.main().liveBand(kPay);
             ASSERT_TRUE(band && !band->cards().empty());
             QLineEdit* field = band->cards().front()->nameField();
             field->setFocus();
             QTest::keyClicks(field, QStringLiteral("Card"));
         },
         [&](MoveWindow& w) {
             const std::optional<FlowMeta> pay = w.lib.store().readMetaIfReadable(kPay);
             return pay && pay->screens.size() == 2 && pay->screens[0].name == QStringLiteral("Card");
         },
         [&](MoveWindow& w) {
             const FlowMeta pay = w.lib.store().readMeta(kPay);
             EXPECT_EQ(pay.screens[0].filename, QStringLiteral("01.png"));
             EXPECT_FALSE(pay.screens[1].name.has_value());
             EXPECT_EQ(QFileInfo(w.lib.path(kPay + "/" + pay.screens[1].filename)).size(), kClipBytes);
         }},
        // The clip's editor opened from its card while the still is copied: it opens on the
        // clip, which the copy renamed 03.mov.
        {"a screen's editor opened from its card", Work::duplicate, "01.png", 0,
         [&](MoveWindow& w) {
             ScreenCard* card = cardOf(w, QStringLiteral("02.mov"));
             ASSERT_NE(card, nullptr);
             QTest::mouseDClick(card->tile(), Qt::LeftButton);
         },
         [&](MoveWindow& w) { return w.loadedEditor() != nullptr; },
         [&](MoveWindow& w) {
             ScreenEditor& editor = *w.loadedEditor();
             EXPECT_EQ(editor.index(), 2);
             EXPECT_TRUE(editor.imageURL().endsWith(kClip + "/03.mov")) << editor.imageURL().toStdString();
             QTest::qWait(50);
             EXPECT_EQ(w.editors().size(), 1u);
         }},
        // Two opens asked while the copy runs: only the later one opens.
        {"a later open takes the place of one still waiting", Work::duplicate, "01.png", 0,
         [&](MoveWindow& w) {
             ScreenCard* clip = cardOf(w, QStringLiteral("02.mov"));
             ScreenCard* still = cardOf(w, QStringLiteral("01.png"));
             ASSERT_TRUE(clip && still);
             QTest::mouseDClick(clip->tile(), Qt::LeftButton);
             QTest::mouseDClick(still->tile(), Qt::LeftButton);
         },
         [&](MoveWindow& w) { return w.loadedEditor() != nullptr; },
         [&](MoveWindow& w) {
             QTest::qWait(50);
             ASSERT_EQ(w.editors().size(), 1u) << "one editor";
             ScreenEditor& editor = *w.loadedEditor();
             EXPECT_EQ(editor.loadState(), ScreenEditor::LoadState::loaded);
             EXPECT_EQ(editor.index(), 0);
             EXPECT_TRUE(editor.imageURL().endsWith(kClip + "/01.png")) << editor.imageURL().toStdString();
         }},
        // The clip opened from its card as it is moved into "pay": it left its flow, and the
        // screens followed do not cross flows, so nothing opens.
        {"a screen's editor opened as the screen is moved out of its flow", Work::moveToPay, "02.mov", 0,
         [&](MoveWindow& w) {
             ScreenCard* card = cardOf(w, QStringLiteral("02.mov"));
             ASSERT_NE(card, nullptr);
             QTest::mouseDClick(card->tile(), Qt::LeftButton);
         },
         [&](MoveWindow& w) {
             const std::optional<FlowMeta> pay = w.lib.store().readMetaIfReadable(kPay);
             return pay && pay->screens.size() == 2;
         },
         [&](MoveWindow& w) {
             QTest::qWait(100);
             EXPECT_TRUE(w.editors().empty());
         }},
        // The flow is deleted, then one of its screens opened: once the flow has gone, nothing opens.
        {"a screen's editor opened after its flow was deleted", Work::duplicate, "02.mov", 1,
         [&](MoveWindow& w) {
             w.dialogs->alertAnswers = {1};
             QTest::mouseClick(w.main().liveBand(kClip)->deleteButton(), Qt::LeftButton);
             ScreenCard* card = cardOf(w, QStringLiteral("01.png"));
             ASSERT_NE(card, nullptr);
             QTest::mouseDClick(card->tile(), Qt::LeftButton);
         },
         [&](MoveWindow& w) { return !w.lib.exists(kClip); },
         [&](MoveWindow& w) {
             QTest::qWait(100);
             EXPECT_TRUE(w.editors().empty());
         }},
        // The clip's flow dragged in the sidebar onto the "Maps" category while its clip is
        // copied: its folder follows once the copy is in it.
        {"the flow moved to another category in the sidebar", Work::duplicate, "02.mov", 0,
         [&](MoveWindow& w) {
             SidebarList& list = w.sidebar();
             const SidebarList::Row* flow = list.flowRow(kClip);
             const SidebarList::Row* maps = list.categoryRow(QStringLiteral("Maps"));
             ASSERT_TRUE(flow && maps);
             ASSERT_TRUE(list.beginDrag(*flow));
             const QPoint at(40, maps->top + maps->height / 2);
             EXPECT_TRUE(dropAt(list, at));
         },
         [&](MoveWindow& w) { return w.lib.exists(QStringLiteral("shop/maps/clip/meta.json")); },
         [&](MoveWindow& w) {
             const FlowMeta moved = w.lib.store().readMeta(QStringLiteral("shop/maps/clip"));
             EXPECT_EQ(moved.categoryL1, QStringLiteral("Maps"));
             ASSERT_EQ(moved.screens.size(), 3u);
             EXPECT_EQ(QFileInfo(w.lib.path(QStringLiteral("shop/maps/clip/03.mov"))).size(), kClipBytes);
             EXPECT_FALSE(w.lib.exists(kClip));
         }},
        // The category of the clip's flow renamed from its heading while the clip is copied:
        // every flow of it is renamed once the copy is in.
        {"the category of the flow renamed from its heading", Work::duplicate, "02.mov", 0,
         [&](MoveWindow& w) {
             CategoryTitle* heading = nullptr;
             for (CategoryTitle* title : w.main().headings()) {
                 if (title->isVisible() && title->name() == QStringLiteral("Checkout"))
                     heading = title;
             }
             ASSERT_NE(heading, nullptr);
             heading->field()->setFocus();
             heading->field()->selectAll();
             QTest::keyClicks(heading->field(), QStringLiteral("Till"));
             QTest::keyClick(heading->field(), Qt::Key_Return);
         },
         [&](MoveWindow& w) { return w.lib.exists(QStringLiteral("shop/till/clip/meta.json")); },
         [&](MoveWindow& w) {
             const FlowMeta clip = w.lib.store().readMeta(QStringLiteral("shop/till/clip"));
             EXPECT_EQ(clip.categoryL1, QStringLiteral("Till"));
             ASSERT_EQ(clip.screens.size(), 3u);
             EXPECT_EQ(QFileInfo(w.lib.path(QStringLiteral("shop/till/clip/03.mov"))).size(), kClipBytes);
             EXPECT_TRUE(w.lib.exists(QStringLiteral("shop/till/pay/01.png")));
             EXPECT_TRUE(w.lib.exists(QStringLiteral("shop/till/other/01.png")));
             EXPECT_TRUE(w.lib.exists(kFind + "/01.png"));
             EXPECT_FALSE(w.lib.exists(QStringLiteral("shop/checkout")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveWindow w;
        HeldWork held(w.library(), c.work == Work::duplicate ? HeldWork::Of::copies : HeldWork::Of::moves);
        auto& [working, release, ceilingReached] = held;
        if (c.work == Work::duplicate) {
            w.gallery().model().selection().setIds({ScreenID{kClip, QString::fromLatin1(c.screen)}});
            QTest::mouseClick(w.bar().duplicateButton(), Qt::LeftButton);
        } else {
            w.moveClip();
        }
        ASSERT_TRUE(eventually([&] { return working.load(); }));

        c.act(w);
        if (HasFatalFailure())
            return;
        const bool heldThroughAction = !ceilingReached;
        ASSERT_TRUE(heldThroughAction) << "the action waited for the work";
        QTest::qWait(50);
        EXPECT_TRUE(w.bar().isBusy()) << "the work still runs";
        EXPECT_FALSE(c.done(w)) << "nothing is done before the work";
        release = true;

        ASSERT_TRUE(eventually([&] { return !w.bar().isBusy() && c.done(w); })) << "the work is done, then the action";
        c.check(w);
        EXPECT_TRUE(JournalRun::pending(w.lib.store()).isEmpty());
        EXPECT_EQ(w.dialogs->alerts.size(), c.questions) << "no failure was reported";
    }
}
