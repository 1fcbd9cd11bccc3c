/*
 * Exercises the gallery's content column, GalleryMain, against temporary libraries written to
 * disk. The Bands fixture writes flows, builds a FlowLibrary, its search index and a GalleryModel
 * in that order, then shows the column over them; each test then drives the column with scrolling,
 * clicks, keys, drags and search text. Host stands in for the application behind GalleryActions,
 * recording every confirmation, report, reveal, add and open so tests can answer and inspect them.
 * Disk failures come from the FileSteps hook, which a test sets around the action under test and
 * then clears. Record reads, thumbnails, index writes and screen moves finish in the background,
 * so most checks poll with eventually or waitUntil.
 */
#include "app/shell_fixture.h"
#include "export/figma_export.h"
#include "json/json_coding.h"
#include "platform/file_steps.h"
#include "platform/file_system.h"
#include "gallery/flow_band_figma_states.h"
#include "gallery/gallery_model.h"
#include "library/library_harness.h"
#include "gallery/screen_drop.h"
#include "views/gallery/band_figma_controls.h"
#include "views/gallery/category_title.h"
#include "views/gallery/draggable_figma_chip.h"
#include "views/gallery/drop_ghost.h"
#include "views/gallery/empty_drop_target.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/gallery_view.h"
#include "views/gallery/gallery_empty_state.h"
#include "views/gallery/screen_card.h"
#include "views/gallery/phone_thumbnail.h"
#include "storage/store_faults.h"
#include "storage/thumbnail_cache.h"
#include "support/future_wait.h"
#include "support/ui_tour.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QStyleHints>
#include <QWindow>
#include <QTest>
#include <QToolButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>

using namespace zembra;
using namespace zembra::test;

namespace {

// A library of one application, its flows written in one go (one index write), and the
// content column over it.
struct Bands {
    // Owns the temporary library folder; every path below is relative to its root.
    TempLibrary lib;
    // Settings kept under the library's own root, so each Bands starts with fresh settings.
    TestSettings settings{lib.root()};
    // Declared in the order they are built, so the members are destroyed in reverse: the column
    // first, then the model, the index and the library each object refers to.
    std::unique_ptr<FlowLibrary> library;
    std::unique_ptr<GallerySearchIndex> index;
    std::unique_ptr<GalleryModel> model;
    std::unique_ptr<GalleryMain> main;

    // `flows` flows of `screens` screens (files not written: their tiles keep the placeholder),
    // a category for every 50 flows.
    void write(int flows, int screens) { writeShopFlows(lib, flows, screens); }
    // Tests find bands by this folder name, through liveBand and the items' folderName.
    static QString folderOf(int f) { return shopFlowFolder(f); }

    // The library, its index and the model over it, the list not made yet.
    void openModel()
    {
        settings->setSelectedApp(QStringLiteral("Shop"));
        // Each object takes the one made before it (index over library, model over library,
        // settings and index), so this order is required.
        library = std::make_unique<FlowLibrary>(*settings, std::make_shared<SilentRecognizer>());
        index = std::make_unique<GallerySearchIndex>(*library);
        model = std::make_unique<GalleryModel>(*library, *settings, *index);
    }

    void open(QSize size = {900, 700}, GalleryActions actions = {})
    {
        openModel();
        // Synced before the column is built, so the column is made over the selected app's flows.
        model->syncApp();
        model->setTiming({0, 0});
        main = std::make_unique<GalleryMain>(*model, std::move(actions));
        main->resize(size);
        // Shown so that isVisible and isVisibleTo checks in the tests reflect real visibility.
        main->show();
    }

    // Every band in view shows its own flow: its name, and cards of its own folder.
    ::testing::AssertionResult bandsMatchTheirFlows() const
    {
        // Headings carry no flow, and a flow scrolled out of view has no live band; both are
        // skipped, so only bands that exist are checked.
        for (const GalleryMain::Item& item : main->items()) {
            if (item.heading)
                continue;
            const FlowBand* band = main->liveBand(item.flow.folderName);
            if (!band)
                continue;
            // A recycled band that kept its old name, or was left hidden, fails here.
            if (band->isHidden() || band->nameField()->text() != item.flow.name)
                return ::testing::AssertionFailure() << "band of " << item.flow.folderName.toStdString();
            for (const ScreenCard* card : band->cards()) {
                // A card of any other folder means a recycled band kept cards of its previous
                // flow.
                if (card->id().folder != item.flow.folderName)
                    return ::testing::AssertionFailure() << "card of " << card->id().folder.toStdString()
                                                         << " in the band of " << item.flow.folderName.toStdString();
            }
        }
        return ::testing::AssertionSuccess();
    }
};

// findChildren searches recursively, so this counts every widget under the root, not just its
// direct children.
int descendants(const QObject& root) { return static_cast<int>(root.findChildren<QWidget*>().size()); }

// The flow's top in the column's content coordinates, the same scale as the scroll bar's value; -1
// when the flow is not listed.
int topOf(const GalleryMain& main, const QString& folder)
{
    for (const GalleryMain::Item& item : main.items()) {
        if (!item.heading && item.flow.folderName == folder)
            return item.top;
    }
    return -1;
}

// The first heading's height is taken as every heading's; 0 when the list has no heading.
int headingHeight(const GalleryMain& main)
{
    for (const GalleryMain::Item& item : main.items()) {
        if (item.heading)
            return item.height;
    }
    return 0;
}

// Where the list rests with a band brought to the top: just under the pinned heading.
int restingValue(const GalleryMain& main, const QString& folder)
{
    // For example a band with top 4000 under 40 px headings rests at 3960; the first flow, whose
    // top equals the heading height, rests at 0 through the clamp.
    return std::max(0, topOf(main, folder) - headingHeight(main));
}

// The band's reported frame starts where the heading at the top ends, and no heading hides it.
::testing::AssertionResult restsAtTheTop(const GalleryMain& main, GalleryModel& model, const QString& folder)
{
    // Frames are what the model was told, keyed by folder, in viewport coordinates.
    const GalleryBandFrames& frames = model.bandFrames();
    if (!frames.frames.count(folder))
        return ::testing::AssertionFailure() << "no frame reported";
    const int top = static_cast<int>(frames.frames.at(folder).top());
    if (top != headingHeight(main))
        return ::testing::AssertionFailure() << "frame top " << top;
    const CategoryTitle* pinned = main.pinnedHeading();
    // geometry().bottom() is the last pixel row inside the heading, so a bottom equal to the
    // frame's top already overlaps the band.
    if (pinned->isVisible() && pinned->geometry().bottom() >= top)
        return ::testing::AssertionFailure() << "under the pinned heading";
    // The reported visible height must also match the viewport, or a consumer would place things
    // against a stale size.
    if (frames.viewportHeight != main.viewport()->height())
        return ::testing::AssertionFailure() << "visible height " << frames.viewportHeight;
    return ::testing::AssertionSuccess();
}

bool isShown(GalleryModel& model, const QString& folder)
{
    // Reads the model's filtered groups, so a flow hidden by the search text or the media filter
    // counts as not shown.
    for (const CategoryGroup& group : model.filtered()) {
        for (const FlowSummary& flow : group.flows) {
            if (flow.folderName == folder)
                return true;
        }
    }
    return false;
}

}  // namespace

TEST(GalleryMain, KeepsTheWidgetCountBoundedWhileScrollingALargeLibrary)
{
    // 5000 flows of 4 screens with a category every 50 flows, hence 100 headings among the 5100
    // items.
    Bands b;
    b.write(5000, 4);
    b.open();
    ASSERT_EQ(b.main->items().size(), 5000u + 100u);
    QScrollBar* bar = b.main->verticalScrollBar();
    // A scroll range over a million pixels means the list reserves height for every flow, not just
    // for the bands it has built.
    ASSERT_GT(bar->maximum(), 1000000) << "every flow has its room in the scroll";

    const int bandHeight = FlowBand::bandHeight(b.settings->thumbnailHeight(), b.main->fontMetrics());
    // What fits in the view and one band's margin on either side, with the sections' headings.
    const int inView = 2 * (b.main->viewport()->height() / bandHeight + 4);
    int mostBands = 0;
    int mostWidgets = 0;
    // Events are processed first so the column can lay out and recycle bands for the new position
    // before they are counted; only the highest counts are kept.
    const auto look = [&] {
        QCoreApplication::processEvents();
        mostBands = std::max(mostBands, static_cast<int>(b.main->bands().size()));
        mostWidgets = std::max(mostWidgets, descendants(*b.main));
    };
    // Sixty pages down, one page per step, as a user paging through would go.
    for (int page = 0; page < 60; ++page) {
        bar->setValue(bar->value() + bar->pageStep());
        look();
    }
    // Then jumps to a third, half, just short of the end, the end, and back to the top, which
    // build bands far from any before.
    for (int at : {bar->maximum() / 3, bar->maximum() / 2, bar->maximum() - 10, bar->maximum(), 0}) {
        bar->setValue(at);
        look();
    }
    EXPECT_LE(mostBands, inView);
    // Each band holds its header, its row and its four cards with their parts.
    EXPECT_LE(mostWidgets, inView * 40);

    // Back at the top, the records of the bands in view are read and their cards shown.
    ASSERT_TRUE(eventually([&] {
        // Cards appear only once a band's record has been read in the background, hence the poll.
        const FlowBand* band = b.main->liveBand(Bands::folderOf(0));
        return band && band->cards().size() == 4;
    }));
    EXPECT_TRUE(b.bandsMatchTheirFlows());

    // Deep in the list, recycled bands show their new flows and none of their old cards.
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    // The item at the viewport's mid height; it may be a heading, which has no band or cards to
    // wait for.
    const GalleryMain::Item* middle = b.main->itemAt(b.main->viewport()->height() / 2);
    ASSERT_NE(middle, nullptr);
    const QString folder = middle->heading ? QString() : middle->flow.folderName;
    // An empty folder name means the middle item was a heading, so the card wait is skipped.
    if (!folder.isEmpty()) {
        ASSERT_TRUE(eventually([&] {
            const FlowBand* band = b.main->liveBand(folder);
            return band && band->cards().size() == 4;
        }));
    }
    EXPECT_TRUE(b.bandsMatchTheirFlows());
}

TEST(GalleryMain, AFlowWhoseRecordCannotBeReadSaysSoAndTheOthersShowTheirScreens)
{
    Bands b;
    b.write(3, 2);
    // Overwrites flow 1's record with text that is not JSON, while its index entry stays intact.
    b.lib.writeFile(Bands::folderOf(1) + QStringLiteral("/meta.json"), "{ not json");
    b.open();
    // The names come from the index, so all three flows are still listed though one record is
    // unreadable.
    ASSERT_EQ(b.main->texts(), (QStringList{"Category 000", "Flow 0", "Flow 1", "Flow 2"}));

    const auto band = [&](int f) { return b.main->liveBand(Bands::folderOf(f)); };
    // All three bands must exist, the good ones with both cards and flow 1 with its problem shown;
    // each read is asynchronous so the poll covers them all.
    ASSERT_TRUE(eventually([&] {
        return band(0) && band(1) && band(2) && band(0)->cards().size() == 2 && band(2)->cards().size() == 2 &&
               band(1)->problemLabel()->isVisibleTo(b.main.get());
    }));
    const QString problem = band(1)->problemLabel()->text();
    EXPECT_TRUE(problem.contains(QStringLiteral("This flow's record can't be read"))) << problem.toStdString();
    // The message names the flow's folder so the user can find the broken record.
    EXPECT_TRUE(problem.contains(Bands::folderOf(1))) << problem.toStdString();
    EXPECT_TRUE(band(1)->cards().empty());
    // A band whose record failed drops its placeholders too, rather than showing empty tiles
    // forever.
    EXPECT_EQ(band(1)->placeholderCount(), 0);
    EXPECT_FALSE(band(0)->problemLabel()->isVisibleTo(b.main.get()));
}

TEST(GalleryMain, ShowsPlaceholdersUntilTheRecordIsReadAndTheEmptyNoteWithoutFlows)
{
    Bands b;
    b.write(1, 3);
    b.open();
    // Taken right after open, before the event loop has run any background read.
    const FlowBand* band = b.main->liveBand(Bands::folderOf(0));
    ASSERT_NE(band, nullptr);
    // Shown before any read has come back: three placeholders, as the index counts them.
    EXPECT_TRUE(band->cards().empty());
    // Three placeholders because the index entry counts three screens, before the record itself is
    // read.
    EXPECT_EQ(band->placeholderCount(), 3);
    ASSERT_TRUE(eventually([&] { return band->cards().size() == 3; }));
    // Once the record's cards arrive, every placeholder is gone.
    EXPECT_EQ(band->placeholderCount(), 0);
    EXPECT_FALSE(b.main->emptyNote()->isVisibleTo(b.main.get()));

    // A search that matches nothing leaves the empty note.
    b.model->setSearchText(QStringLiteral("no such flow anywhere"));
    // The search is applied asynchronously; an empty items list means nothing matched.
    ASSERT_TRUE(eventually([&] { return b.main->items().empty(); }));
    const GalleryEmptyState* note = b.main->emptyNote();
    EXPECT_TRUE(note->isVisibleTo(b.main.get()));
    EXPECT_EQ(note->title()->text(), "No flows");
    EXPECT_EQ(note->message()->text(), "Capture a flow, or adjust your search.");
    // Centred in the whole column at every size, not in a corner.
    for (const QSize size : {QSize(700, 500), QSize(1400, 900), QSize(380, 300)}) {
        b.main->resize(size);
        QCoreApplication::processEvents();
        const QPoint centre = note->title()->geometry().center();
        // The note covers the whole column, so centring within it centres in the column.
        EXPECT_EQ(note->geometry(), b.main->rect()) << size.width();
        // Horizontally within 2 px of the middle; vertically a sixth of the height is allowed,
        // since the title sits above the message.
        EXPECT_NEAR(note->mapTo(b.main.get(), centre).x(), size.width() / 2, 2) << size.width();
        EXPECT_NEAR(note->mapTo(b.main.get(), centre).y(), size.height() / 2, size.height() / 6) << size.width();
        // One pixel below its hint is allowed for rounding; any narrower would wrap the message.
        EXPECT_GE(note->message()->width(), note->message()->sizeHint().width() - 1) << "its hint on one line";
    }
}

TEST(GalleryMain, CardWidthFollowsTheRecordsProportions)
{
    struct Case {
        qint64 width, height;
        double expected;
    };
    // The width is the given height scaled by the record's width over height; a zero width or
    // height falls back to a 6 by 13 shape.
    for (const Case& c : {Case{1170, 2532, 220.0 * 1170 / 2532}, Case{0, 2532, 220.0 * 6 / 13},
                          Case{1170, 0, 220.0 * 6 / 13}}) {
        // For example 220 × 1170 / 2532 ≈ 101.66, and the fallback gives 220 × 6 / 13 ≈ 101.54.
        EXPECT_NEAR(FlowBand::thumbWidth(220, c.width, c.height), c.expected, 1e-9) << c.width << "×" << c.height;
    }
}

namespace {

// What the column asked of its host.
struct Host {
    // What confirm returns; tests set it true to let a destructive action go ahead.
    bool answer = false;
    QStringList confirmed;
    QStringList reports;
    QStringList revealed;
    QStringList added;
    QStringList opened;

    GalleryActions actions()
    {
        GalleryActions a;
        // Each confirmation is recorded as "message / action", so the test can check the exact
        // wording of both parts.
        a.confirm = [this](const QString& message, const QString& action) {
            confirmed << message + " / " + action;
            return answer;
        };
        // The message and its informative text are joined with a space; tests match on the start
        // or on contained parts.
        a.report = [this](const QString& message, const QString& informative) { reports << message + " " + informative; };
        a.onReveal = [this](const QString& path) { revealed << path; };
        a.onAddScreens = [this](const FlowSummary& flow) { added << flow.folderName; };
        // Opens are recorded as "folder|file"; the editor hooks are ignored.
        a.onOpenScreen = [this](const FlowSummary& flow, const QString& file, LibraryEditorHooks) { opened << flow.folderName + "|" + file; };
        return a;
    }
};

bool cardsShown(const GalleryMain& main, const QString& folder, size_t n)
{
    const FlowBand* band = main.liveBand(folder);
    // True only once the record is read: exactly n cards and no placeholders left.
    return band && band->cards().size() == n && band->placeholderCount() == 0;
}

void typeInto(QLineEdit* field, const QString& text)
{
    // The window is activated and the field focused so the key clicks are delivered to it; select
    // all makes the typing replace the field's text.
    field->window()->activateWindow();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

void pointerOn(ScreenCard& card, bool on)
{
    // Enter and Leave are sent straight to the card's overlay, without moving a real pointer,
    // since hover is what brings up the card's buttons.
    if (on) {
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(card.overlay(), &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(card.overlay(), &leave);
    }
}

}  // namespace

TEST(GalleryMain, BandsKeepTheirRecordsAcrossAReload)
{
    Bands b;
    b.write(3, 2);
    b.open();
    for (int f = 0; f < 3; ++f)
        ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, Bands::folderOf(f), 2); }));
    // Reloading must not drop the records the bands already hold while new reads are pending.
    b.library->reload();
    // No read has come back yet: every band still shows its cards, none a placeholder.
    for (int f = 0; f < 3; ++f)
        EXPECT_TRUE(cardsShown(*b.main, Bands::folderOf(f), 2)) << f;
    EXPECT_TRUE(b.bandsMatchTheirFlows());
}

// On a narrow window a long name gives way: the count, the date and the buttons keep their width.
TEST(GalleryMain, ALongNameLeavesTheHeaderWhole)
{
    Bands b;
    b.write(1, 2);
    Host host;
    // Starts at 560 px, narrow enough that the long name cannot fit beside the other parts.
    b.open({560, 500}, host.actions());
    const QString folder = Bands::folderOf(0);
    ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, folder, 2); }));
    FlowBand* band = b.main->liveBand(folder);
    QLineEdit* name = band->nameField();
    name->setFocus();
    name->selectAll();
    // A name far longer than the header has room for at the narrow width.
    QTest::keyClicks(name, QStringLiteral("Checkout with a saved card and a coupon, then the receipt"));
    for (const int width : {560, 700, 1400}) {
        SCOPED_TRACE(width);
        b.main->resize(width, 500);
        QCoreApplication::processEvents();
        // Pending layout requests are flushed so the geometry below is that of the new width.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The count and date labels must never be squeezed below their size hints; the name is
        // what gives way.
        for (const QWidget* label : {static_cast<QWidget*>(band->countLabel()), static_cast<QWidget*>(band->dateLabel())})
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->metaObject()->className();
        // Left to right: the name, then the count; the date, then the action bar, which stays
        // inside the band.
        EXPECT_LE(name->geometry().right(), band->countLabel()->geometry().left());
        EXPECT_LE(band->dateLabel()->geometry().right(), band->actionBar()->geometry().left());
        EXPECT_LE(band->actionBar()->geometry().right(), band->width());
    }
    // Checked after the loop, so at 1400 px the whole name fits.
    EXPECT_GE(name->width(), name->fontMetrics().horizontalAdvance(name->text())) << "room enough at 1400 px";
}

TEST(GalleryMain, TheHeaderRenamesRevealsAddsAndDeletesItsFlow)
{
    Bands b;
    b.write(2, 2);
    Host host;
    b.open({900, 700}, host.actions());
    const QString folder = Bands::folderOf(0);
    ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, folder, 2); }));
    FlowBand* band = b.main->liveBand(folder);
    // The count is preceded by a middle dot and says how many screens the flow holds.
    EXPECT_EQ(band->countLabel()->text(), QStringLiteral("\u00B7 2 screens"));
    EXPECT_FALSE(band->showAllButton()->isVisibleTo(band)) << "nothing is filtered";

    // Add and reveal hand the flow to the host; reveal passes its absolute path in the library.
    QTest::mouseClick(band->addButton(), Qt::LeftButton);
    QTest::mouseClick(band->revealButton(), Qt::LeftButton);
    EXPECT_EQ(host.added, QStringList{folder});
    EXPECT_EQ(host.revealed, QStringList{b.lib.path(folder)});

    // Return stores the name just typed and moves the folder to match it.
    typeInto(band->nameField(), QStringLiteral("Paying"));
    // Typing alone changes the field; the band stays the same one under the old folder.
    EXPECT_EQ(b.main->liveBand(folder)->nameField()->text(), QStringLiteral("Paying"));
    // Return stores the name and moves the folder after it: "Paying" becomes the folder "paying"
    // under the flow's category folder.
    QTest::keyClick(band->nameField(), Qt::Key_Return);
    const QString renamed = QStringLiteral("shop/category-000/paying");
    ASSERT_NE(b.main->liveBand(renamed), nullptr);
    // The band now answers to the new folder only.
    EXPECT_EQ(b.main->liveBand(folder), nullptr);
    EXPECT_TRUE(b.lib.exists(renamed + "/meta.json"));
    EXPECT_EQ(b.lib.store().readMeta(renamed).name, QStringLiteral("Paying"));

    // Delete asks first; only the destructive answer erases.
    band = b.main->liveBand(renamed);
    // The host answers no at first, so this click only asks.
    QTest::mouseClick(band->deleteButton(), Qt::LeftButton);
    ASSERT_EQ(host.confirmed.size(), 1);
    // The question names the flow by its new name and says its files are erased.
    EXPECT_EQ(host.confirmed[0],
              QStringLiteral("Delete \"Paying\"? The folder and all its screens will be erased from disk. / Delete"));
    EXPECT_TRUE(b.lib.exists(renamed + "/meta.json"));
    host.answer = true;
    // Answered yes, the second click erases the folder and the list drops the flow.
    QTest::mouseClick(band->deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(b.lib.exists(renamed + "/meta.json"));
    EXPECT_EQ(b.main->texts(), (QStringList{"Category 000", "Flow 1"}));
    EXPECT_TRUE(host.reports.isEmpty());
}

// Typing a name reloads nothing: the name is stored once typing pauses, and only that flow's
// summary, the sidebar's row and its band follow.
TEST(GalleryMain, ATypedFlowNameIsStoredAfterThePauseWithoutAReload)
{
    Bands b;
    b.write(3, 1);
    b.open();
    const QString folder = Bands::folderOf(1);
    ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, folder, 1); }));
    FlowBand* band = b.main->liveBand(folder);
    const QString before = b.lib.store().readMeta(folder).name;
    // summariesChanged would fire on a full reload; the test requires it to stay at zero.
    QSignalSpy reloads(b.library.get(), &FlowLibrary::summariesChanged);

    // The field is focused and selected here; typeInto does both again before typing.
    band->nameField()->setFocus();
    band->nameField()->selectAll();
    typeInto(band->nameField(), QStringLiteral("Paying"));
    // Read straight after the keys: the name is not stored while typing goes on.
    EXPECT_EQ(b.lib.store().readMeta(folder).name, before) << "stored while still typing";
    // After the pause the record on disk holds the new name.
    ASSERT_TRUE(eventually([&] { return b.lib.store().readMeta(folder).name == QStringLiteral("Paying"); }));
    // The library's own summaries follow without a reload, as the spy checks below.
    ASSERT_TRUE(eventually([&] {
        const auto& flows = b.library->summaries();
        return std::any_of(flows.begin(), flows.end(), [&](const FlowSummary& s) {
            return s.folderName == folder && s.name == QStringLiteral("Paying");
        });
    }));
    EXPECT_EQ(reloads.count(), 0);
    EXPECT_TRUE(b.main->texts().contains(QStringLiteral("Paying")));
    EXPECT_EQ(b.main->liveBand(folder)->nameField()->text(), QStringLiteral("Paying"));
    // The index file on disk is decoded too: the name must reach it, not only memory.
    const LibraryIndex index = decodeJson<LibraryIndex>(FileSystem::readFile(b.lib.store().indexPath()));
    EXPECT_TRUE(std::any_of(index.flows.begin(), index.flows.end(), [&](const FlowSummary& s) {
        return s.folderName == folder && s.name == QStringLiteral("Paying");
    }));
}

// A name typed just before the window goes is stored all the same.
TEST(GalleryMain, ANameTypedJustBeforeTheListGoesIsKept)
{
    Bands b;
    b.write(2, 1);
    b.open();
    const QString folder = Bands::folderOf(0);
    ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, folder, 1); }));
    QLineEdit* field = b.main->liveBand(folder)->nameField();
    field->setFocus();
    field->selectAll();
    typeInto(field, QStringLiteral("Onboarding"));
    // Torn down in the same order as the fixture's own destruction, with no event loop turn after
    // the typing: the pending name must be stored while the column goes.
    b.main.reset();
    b.model.reset();
    b.index.reset();
    b.library.reset();
    EXPECT_EQ(b.lib.store().readMeta(folder).name, QStringLiteral("Onboarding"));
}

// The library only logs a failed deletion; the user must hear of it.
TEST(GalleryMain, AFailedDeletionIsReported)
{
    Bands b;
    b.write(1, 1);
    // A flow whose summary is given a folder outside the library, so its deletion cannot go
    // through.
    FlowMeta meta = sampleMeta(QStringLiteral("Escape"), 1);
    meta.application = QStringLiteral("Shop");
    meta.categoryL1 = QStringLiteral("Category 000");
    const FlowSummary escape = FlowStore::summary(meta, QStringLiteral("../escape"));
    LibraryIndex index = b.lib.store().loadIndexSnapshotForMutation().index;
    index.flows.push_back(escape);
    // The index is written directly, with the store's own encoder, so the library loads the extra
    // entry on open.
    b.lib.store().indexWriter(FlowStore::encoder().encode(index), b.lib.store().indexPath());
    Host host;
    // Yes to the confirmation, so the delete is attempted.
    host.answer = true;
    b.open({900, 700}, host.actions());
    FlowBand* band = b.main->liveBand(escape.folderName);
    ASSERT_NE(band, nullptr);
    QTest::mouseClick(band->deleteButton(), Qt::LeftButton);
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_TRUE(host.reports[0].startsWith(QStringLiteral("The flow couldn't be deleted."))) << host.reports[0].toStdString();
    // The heading, Flow 0 and the undeleted flow remain listed.
    EXPECT_EQ(b.main->texts().size(), 3);
}

TEST(GalleryMain, CardsSelectOpenRenameAndDeleteTheirScreens)
{
    Bands b;
    b.write(1, 3);
    const QString folder = Bands::folderOf(0);
    // The screen files must exist on disk for the delete below to remove one.
    for (const char* file : {"01.png", "02.png", "03.png"})
        b.lib.writeFile(folder + "/" + file, "stand-in");
    Host host;
    b.open({900, 700}, host.actions());
    ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, folder, 3); }));
    // The band is looked up on every call, since changes to the flow can replace its band.
    const auto card = [&](int i) { return b.main->liveBand(folder)->cards().at(static_cast<size_t>(i)); };
    GallerySelection& selection = b.model->selection();

    // The pointer brings both buttons; leaving takes them away.
    EXPECT_FALSE(card(1)->deleteButtonShown());
    // Hover shows both the delete and the select button.
    pointerOn(*card(1), true);
    EXPECT_TRUE(card(1)->deleteButtonShown());
    EXPECT_TRUE(card(1)->selectButtonShown());
    pointerOn(*card(1), false);
    EXPECT_FALSE(card(1)->deleteButtonShown());
    EXPECT_FALSE(card(1)->selectButtonShown());

    // A plain click selects nothing; Shift-click toggles; a selected card keeps its button.
    const QPoint middle = card(2)->overlay()->rect().center();
    // Clicked in the middle, away from the buttons, and without Shift.
    QTest::mouseClick(card(2)->overlay(), Qt::LeftButton, {}, middle);
    EXPECT_TRUE(selection.ids().isEmpty());
    // Shift-click toggles the card into the selection, identified by folder and file name.
    QTest::mouseClick(card(2)->overlay(), Qt::LeftButton, Qt::ShiftModifier, middle);
    EXPECT_EQ(selection.ids(), (QSet<ScreenID>{ScreenID{folder, "03.png"}}));
    EXPECT_TRUE(card(2)->isSelected());
    EXPECT_TRUE(card(2)->selectButtonShown());
    // A selected card keeps its select button but not its delete button.
    EXPECT_FALSE(card(2)->deleteButtonShown());
    // The pointer is not on card 0, so its select button is not shown and a click on its place
    // changes nothing.
    QTest::mouseClick(card(0)->overlay(), Qt::LeftButton, {}, card(0)->selectButtonRect().center().toPoint());
    EXPECT_EQ(selection.ids().size(), 1) << "the select button of an unselected card takes no click without the pointer";

    // A double click opens the screen in the host, here the second card's file.
    QTest::mouseDClick(card(1)->overlay(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(host.opened, QStringList{folder + "|02.png"});

    typeInto(card(1)->nameField(), QStringLiteral("Login"));
    // Checked straight after typing, with no wait: a card's screen name is already in the record.
    EXPECT_EQ(b.lib.store().readMeta(folder).screens[1].name, QStringLiteral("Login"));

    // Deleting the first screen renumbers the rest; the selection follows its screen.
    pointerOn(*card(0), true);
    // The hover comes first, since the delete button takes clicks only when shown.
    QTest::mouseClick(card(0)->overlay(), Qt::LeftButton, {}, card(0)->deleteButtonRect().center().toPoint());
    // After the first of three screens goes, the rest are renumbered, so 03.png no longer exists.
    EXPECT_FALSE(b.lib.exists(folder + "/03.png"));
    // The selected screen was 03.png and is now 02.png; the selection follows it.
    EXPECT_EQ(selection.ids(), (QSet<ScreenID>{ScreenID{folder, "02.png"}}));
    ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, folder, 2); }));
    // The first card is now the screen named Login, formerly the second.
    EXPECT_EQ(card(0)->nameField()->text(), QStringLiteral("Login"));
    EXPECT_TRUE(card(1)->isSelected());
    EXPECT_TRUE(host.reports.isEmpty()) << host.reports.join(", ").toStdString();
}

namespace {

// The left button of a mouse over a shown window, through the window system's way in and
// stamped with the real time: Qt makes a double click of two clicks as close together as a
// hand makes them, and the program's own timers run between them.
class RealMouse {
public:
    // Timestamps start a second past QTest's last event, so the first press is never paired with
    // an earlier click.
    explicit RealMouse(QWidget& window) : window_(*window.windowHandle()), base_(QTest::lastMouseTimestamp + 1000)
    {
        clock_.start();
    }
    // Moves QTest's timestamp a second past this mouse's last event, so later QTest clicks are
    // never taken as part of a double click with these.
    ~RealMouse() { QTest::lastMouseTimestamp = now() + 1000; }  // QTest's own clicks come after

    void moveTo(const QWidget& widget, QPointF at) { send(widget, at, Qt::NoButton, QEvent::MouseMove); }
    // Pressed, held a moment, released; then `gap` ms from press to press.
    void click(const QWidget& widget, QPointF at, int gap = 0)
    {
        const qint64 pressed = clock_.elapsed();
        send(widget, at, Qt::LeftButton, QEvent::MouseButtonPress);
        QTest::qWait(60);
        send(widget, at, Qt::NoButton, QEvent::MouseButtonRelease);
        // If the press and release already took longer than the gap, the next click follows at
        // once.
        const qint64 left = gap - (clock_.elapsed() - pressed);
        if (left > 0)
            QTest::qWait(int(left));
    }

private:
    // Real elapsed time on top of the base, so Qt measures the true intervals between clicks.
    int now() const { return base_ + int(clock_.elapsed()); }
    void send(const QWidget& widget, QPointF at, Qt::MouseButtons buttons, QEvent::Type type)
    {
        // Positions are mapped through global coordinates into the window, as a platform event
        // carries them.
        const QPointF global = widget.mapToGlobal(at);
        // Delivered through the window as input from the window system, so Qt's own double-click
        // detection applies; the changed button is Left for press and release, none for moves.
        qt_handleMouseEvent(&window_, window_.mapFromGlobal(global.toPoint()), global, buttons,
                            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, type, {}, now());
        // Each event is processed at once so the program's timers and layout run between events as
        // they would by hand.
        QCoreApplication::processEvents();
    }

    QWindow& window_;
    QElapsedTimer clock_;
    int base_;
};

}  // namespace

// Two or three quick clicks on a screen's delete button delete that screen only: the screen
// that slides under the pointer is neither opened nor deleted by the rest of the clicks. A
// click after the pointer moved deletes at once.
TEST(GalleryMain, QuickClicksOnADeleteButtonDeleteOnlyTheScreenUnderThem)
{
    struct Case {
        const char* clicks;
        std::vector<int> gaps;  // press to press, ms
    };
    // Gaps are measured press to press; a final click follows the listed gaps, so {400, 400} makes
    // three presses at about 0, 400 and 800 ms.
    const Case cases[] = {
        {"a double click 150 ms apart", {150}},
        {"a double click 250 ms apart", {250}},
        {"a double click 350 ms apart", {350}},
        {"two clicks 450 ms apart", {450}},
        {"three clicks 400 ms apart", {400, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks);
        // A fresh library for each case, so no case sees another's deletions.
        Bands b;
        b.write(1, 4);
        const QString folder = Bands::folderOf(0);
        FlowMeta meta = b.lib.store().readMeta(folder);
        const QStringList names{"A", "B", "C", "D"};
        // Screens are named A to D so the survivors can be read back by name, and their files
        // written so deletion has files to remove.
        for (int i = 0; i < 4; ++i) {
            meta.screens[size_t(i)].name = names[i];
            b.lib.writeFile(folder + "/" + meta.screens[size_t(i)].filename, "stand-in");
        }
        b.lib.store().writeMeta(meta, folder);
        Host host;
        b.open({900, 700}, host.actions());
        ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, folder, 4); }));
        const auto card = [&](int i) { return b.main->liveBand(folder)->cards().at(size_t(i)); };
        const auto left = [&] {
            QStringList out;
            for (const ScreenRef& screen : b.lib.store().readMeta(folder).screens)
                out << screen.name.value_or(QString());
            return out;
        };

        RealMouse mouse(*b.main);
        QWidget& overlay = *card(1)->overlay();
        const QPointF button = card(1)->deleteButtonRect().center();
        // The pointer arrives from 30 px away so the overlay sees it enter before resting on the
        // button.
        mouse.moveTo(overlay, button - QPointF(30, -30));
        mouse.moveTo(overlay, button);
        ASSERT_TRUE(card(1)->deleteButtonShown());
        for (const int gap : c.gaps)
            mouse.click(overlay, button, gap);
        mouse.click(overlay, button);
        // Exactly one screen is gone once the band shows three cards.
        ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, folder, 3); }));
        // A short wait lets late clicks and timers run before the result is read.
        QTest::qWait(100);
        // Only B went: C, which slid under the pointer, was not deleted by the later clicks.
        EXPECT_EQ(left(), (QStringList{"A", "C", "D"}));
        EXPECT_TRUE(host.opened.isEmpty()) << host.opened.join(", ").toStdString();
        EXPECT_TRUE(host.reports.isEmpty()) << host.reports.join(", ").toStdString();
        // A card that moves under a resting pointer does not show its delete button.
        EXPECT_FALSE(card(1)->deleteButtonShown()) << "C slid under a resting pointer";

        // The user sees C there, moves the pointer on it and clicks (no longer a double click):
        // it goes at once.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        // A small move over C counts as the user pointing at it, which brings its button.
        mouse.moveTo(overlay, button + QPointF(2, 1));
        EXPECT_TRUE(card(1)->deleteButtonShown());
        mouse.click(overlay, button + QPointF(2, 1));
        ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, folder, 2); }));
        EXPECT_EQ(left(), (QStringList{"A", "D"}));
        EXPECT_TRUE(host.opened.isEmpty());
    }
}

TEST(GalleryMain, ADeleteRefusedInAReadOnlyLibraryNamesTheFlowNotAFileOfTheProgramsOwn)
{
    Bands b;
    b.write(1, 2);
    const QString folder = Bands::folderOf(0);
    for (const char* file : {"01.png", "02.png"})
        b.lib.writeFile(folder + "/" + file, "stand-in");
    Host host;
    b.open({900, 700}, host.actions());
    ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, folder, 2); }));
    // A listing of every path under the library, to compare after the refused delete.
    const QStringList before = tree(b.lib.root());

    // Mounted read-only: every change under the library fails as the kernel says.
    const QString root = b.lib.root();
    // Every file step under the library fails as a read-only mount would; steps elsewhere pass.
    FileSteps::setHook([root](FileSteps::Step, const QString& path) { return path.startsWith(root) ? EROFS : 0; });
    ScreenCard* card = b.main->liveBand(folder)->cards().at(1);
    pointerOn(*card, true);
    QTest::mouseClick(card->overlay(), Qt::LeftButton, {}, card->deleteButtonRect().center().toPoint());
    ASSERT_TRUE(eventually([&] { return !host.reports.isEmpty(); }));
    // Cleared as soon as the report arrives, so nothing afterwards runs under the failing hook.
    FileSteps::setHook({});

    ASSERT_EQ(host.reports.size(), 1);
    const QString told = host.reports.front();
    // The report names the flow's folder and the system's own text for the error.
    EXPECT_TRUE(told.contains(folder)) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromLocal8Bit(std::strerror(EROFS)))) << told.toStdString();
    // Names of the program's internal folders and temporary files must not leak into it.
    EXPECT_FALSE(told.contains(QStringLiteral(".zembra"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral(".tmp"))) << told.toStdString();
    // Nothing on disk changed, and the band still shows both screens.
    EXPECT_EQ(tree(b.lib.root()), before);
    EXPECT_TRUE(cardsShown(*b.main, folder, 2));
}

// The band's trash in a read-only library says why, and where, as the card's delete does.
TEST(GalleryMain, AFlowDeleteRefusedInAReadOnlyLibrarySaysWhy)
{
    Bands b;
    b.write(2, 1);
    const QString folder = Bands::folderOf(0);
    Host host;
    // Yes to the confirmation, so the deletion reaches the disk.
    host.answer = true;
    b.open({900, 700}, host.actions());
    ASSERT_TRUE(eventually([&] { return b.main->liveBand(folder) != nullptr; }));
    const QStringList before = tree(b.lib.root());

    const QString root = b.lib.root();
    // The same read-only failure for every step under the library.
    FileSteps::setHook([root](FileSteps::Step, const QString& path) { return path.startsWith(root) ? EROFS : 0; });
    QTest::mouseClick(b.main->liveBand(folder)->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !host.reports.isEmpty(); }));
    FileSteps::setHook({});

    ASSERT_EQ(host.reports.size(), 1);
    const QString told = host.reports.front();
    // The same title as a flow delete that fails for any other reason.
    EXPECT_TRUE(told.startsWith(QStringLiteral("The flow couldn't be deleted. "))) << told.toStdString();
    EXPECT_TRUE(told.contains(folder)) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromLocal8Bit(std::strerror(EROFS)))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral(".zembra"))) << told.toStdString();
    EXPECT_EQ(tree(b.lib.root()), before);
    // The flow stays listed after the refusal.
    EXPECT_NE(b.main->liveBand(folder), nullptr);
}

TEST(GalleryMain, ACardReadsNoScreenLinkedFromOutsideItsFlowFolder)
{
    Bands b;
    b.write(1, 2);
    const QString folder = Bands::folderOf(0);
    QImage picture(39, 84, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // A real image for the second screen, so its tile has something to load.
    ASSERT_TRUE(picture.save(b.lib.path(folder + "/02.png"), "PNG"));
    QTemporaryDir outside;
    ASSERT_TRUE(picture.save(outside.filePath("secret.png"), "PNG"));
    // The first screen's file is a link to a picture outside the library.
    ASSERT_TRUE(QFile::link(outside.filePath("secret.png"), b.lib.path(folder + "/01.png")));
    b.open();
    ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, folder, 2); }));
    const auto tile = [&](int i) { return b.main->liveBand(folder)->cards().at(static_cast<size_t>(i))->tile(); };
    // Waits until the second tile has its image and the first has finished trying.
    ASSERT_TRUE(eventually([&] { return !tile(1)->image().isNull() && !tile(0)->isLoading(); }));
    // The linked file is not read: neither the tile nor the shared thumbnail cache holds its
    // image.
    EXPECT_TRUE(tile(0)->image().isNull());
    EXPECT_TRUE(ThumbnailCache::shared().image(tile(0)->imagePath()).isNull());
}

TEST(GalleryMain, AnimatedRequestsGlideAndOthersJump)
{
    Bands b;
    b.write(200, 1);
    b.open();
    QScrollBar* bar = b.main->verticalScrollBar();
    const auto resting = [&](int f) { return restingValue(*b.main, Bands::folderOf(f)); };
    // An animated request: it returns at once, the glide having just started.
    ASSERT_TRUE(b.main->scrollTo({Bands::folderOf(3), {0.5, 0}, true}));
    EXPECT_TRUE(b.main->isGliding());
    EXPECT_LT(bar->value(), resting(3));
    std::vector<int> seen;
    // Records every value from here on, to see the glide pass through points.
    QObject::connect(bar, &QScrollBar::valueChanged, [&](int v) { seen.push_back(v); });
    ASSERT_TRUE(eventually([&] { return !b.main->isGliding(); }));
    EXPECT_EQ(bar->value(), resting(3));
    EXPECT_TRUE(restsAtTheTop(*b.main, *b.model, Bands::folderOf(3)));
    EXPECT_GT(seen.size(), 2u) << "passed through points on the way";
    // The glide only moves forward, never overshooting and coming back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Far away: from a screen short of the target, not from the top, once the bands of the
    // way are built.
    std::vector<int> far;
    QObject::connect(bar, &QScrollBar::valueChanged, [&](int v) { far.push_back(v); });
    // Flow 150 is many screens away, so the glide does not start from the current position.
    ASSERT_TRUE(b.main->scrollTo({Bands::folderOf(150), {0.5, 0}, true}));
    ASSERT_TRUE(eventually([&] { return !far.empty(); }));
    // The first step lands one viewport short of the target: with target 30000 and a 680 px view,
    // at 29320.
    EXPECT_EQ(far.front(), resting(150) - b.main->viewport()->height());
    for (const GalleryMain::Item& item : b.main->items()) {
        // Every band between that first point and a screen past the target already exists when the
        // glide makes its first move.
        if (!item.heading && item.top >= far.front() && item.top < resting(150) + b.main->viewport()->height()) {
            EXPECT_NE(b.main->liveBand(item.flow.folderName), nullptr) << "built before the glide moved";
        }
    }
    // The user's wheel takes over.
    QWheelEvent wheel(QPointF(10, 10), b.main->viewport()->mapToGlobal(QPointF(10, 10)), {}, {0, -120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(b.main->viewport(), &wheel);
    EXPECT_FALSE(b.main->isGliding());

    // Not animated: there at once. The first band of a section shows its section's heading.
    ASSERT_TRUE(b.main->scrollTo({Bands::folderOf(50), {0.5, 0}, false}));
    EXPECT_FALSE(b.main->isGliding());
    EXPECT_EQ(bar->value(), resting(50));
    EXPECT_TRUE(restsAtTheTop(*b.main, *b.model, Bands::folderOf(50)));
    // No pinned heading is shown, since the section's own heading is in view.
    EXPECT_FALSE(b.main->pinnedHeading()->isVisible());
    // A heading goes to the very top.
    ASSERT_TRUE(b.main->scrollTo({QStringLiteral("category:Category 002"), {0.5, 0}, false}));
    // Category 002 begins at flow 100, so its heading's top is flow 100's top less a heading's
    // height.
    EXPECT_EQ(bar->value(), topOf(*b.main, Bands::folderOf(100)) - headingHeight(*b.main)) << "the heading's own top";
}

TEST(GalleryMain, TabNeverReachesABandSetAside)
{
    Bands b;
    b.write(40, 2);
    b.open();
    QScrollBar* bar = b.main->verticalScrollBar();
    // Down and back up: the bands of the far end are set aside, not destroyed.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    bar->setValue(0);
    QCoreApplication::processEvents();
    const std::vector<FlowBand*> all = b.main->bands();
    // A band that is not the live band of its own folder has been set aside for reuse.
    ASSERT_TRUE(std::any_of(all.begin(), all.end(),
                            [&](FlowBand* band) { return b.main->liveBand(band->folderName()) != band; }))
        << "some bands are set aside";
    FlowBand* first = b.main->liveBand(Bands::folderOf(0));
    ASSERT_NE(first, nullptr);
    b.main->window()->activateWindow();
    // The window is activated first so the focus is given for real.
    first->nameField()->setFocus();
    ASSERT_TRUE(first->nameField()->hasFocus());
    // Sixty Tabs, enough to pass through many bands' fields.
    for (int step = 0; step < 60; ++step) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        for (QWidget* w = focus; w; w = w->parentWidget()) {
            // Every ancestor of the focus that is a band must be the live band of its flow.
            if (auto* band = qobject_cast<FlowBand*>(w)) {
                EXPECT_EQ(b.main->liveBand(band->folderName()), band) << step;
            }
        }
        QTest::keyClick(focus, Qt::Key_Tab);
    }
}

TEST(GalleryMain, BandsScrolledAwayDropTheirIdleFigmaStateAndMakeItAgainFromTheRecord)
{
    Bands b;
    b.write(200, 2);
    const FlowStore store = b.lib.store();
    // Flow 0's record holds a link, so its band shows a link button from the record.
    FlowMeta linked = store.readMeta(Bands::folderOf(0));
    linked.figmaFileURL = QStringLiteral("https://www.figma.com/design/Key0");
    store.writeMeta(linked, Bands::folderOf(0));
    // An archive left in its folder: the flow shows the chip, so its state is not idle.
    QFile archive(store.filePath(Bands::folderOf(1), FigmaExport::archiveFileName(store.readMeta(Bands::folderOf(1)))));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.close();
    GalleryActions actions;
    // No token and no API: nothing in the test reaches the service.
    actions.figma.token = [] { return std::optional<QString>(); };
    actions.figma.makeApi = [](const QString&) { return std::shared_ptr<const FigmaCommentAPI>(); };
    b.open({900, 700}, std::move(actions));
    const FlowBandFigmaStates& states = *b.main->figmaStates();
    // Null while the flow has no live band, which the poll below covers.
    const auto controls = [&](int f) -> BandFigmaControls* {
        FlowBand* band = b.main->liveBand(Bands::folderOf(f));
        return band ? static_cast<BandFigmaControls*>(band->figmaControls()) : nullptr;
    };
    const auto linkAndChipShown = [&] {
        return controls(0) && controls(0)->linkButton()->isVisibleTo(controls(0)) && controls(1) &&
               controls(1)->chip()->isVisibleTo(controls(1));
    };
    ASSERT_TRUE(eventually(linkAndChipShown));

    // To the end, each step a turn of the event loop as the wheel's are.
    QScrollBar* bar = b.main->verticalScrollBar();
    // Half a page at a time with a turn of the event loop each, so the column drops bands as it
    // would under a scrolling wheel.
    for (int y = 0; y <= bar->maximum(); y += bar->pageStep() / 2) {
        bar->setValue(y);
        QTest::qWait(0);
    }
    bar->setValue(bar->maximum());
    QTest::qWait(0);
    int kept = 0;
    // Counts states still kept for any of the 200 flows.
    for (int f = 0; f < 200; ++f)
        kept += states.find(Bands::folderOf(f)) != nullptr;
    // The live bands' states, plus one for the flow whose chip is shown.
    EXPECT_LE(kept, static_cast<int>(b.main->bands().size()) + 1) << "the bands' own and the chip's";
    // Flow 0's state was idle, so it is gone; flow 1's, holding the chip, stays.
    EXPECT_EQ(states.find(Bands::folderOf(0)), nullptr);
    EXPECT_NE(states.find(Bands::folderOf(1)), nullptr);

    // Back at the top the link is read again from the record; the chip was kept.
    bar->setValue(0);
    // Rebuilt from the record: the link button comes back without any state having been kept.
    EXPECT_TRUE(eventually(linkAndChipShown));
}

TEST(GalleryMain, HeadingsAreRenamedInPlace)
{
    Bands b;
    b.write(60, 1);
    b.open();
    const auto heading = [&](const QString& name) -> CategoryTitle* {
        // Only a visible heading counts, since set-aside headings keep their old names.
        for (CategoryTitle* title : b.main->headings()) {
            if (title->isVisible() && title->name() == name)
                return title;
        }
        return nullptr;
    };
    CategoryTitle* title = heading(QStringLiteral("Category 000"));
    ASSERT_NE(title, nullptr);
    // A name of spaces only is refused, and the field shows the old name again.
    typeInto(title->field(), QStringLiteral("   "));
    QTest::keyClick(title->field(), Qt::Key_Return);
    EXPECT_EQ(title->field()->text(), QStringLiteral("Category 000")) << "a blank name is refused";
    EXPECT_TRUE(b.main->texts().contains(QStringLiteral("Category 000")));

    // Spaces around the name are trimmed: "  Checkout " is stored as "Checkout".
    typeInto(title->field(), QStringLiteral("  Checkout "));
    QTest::keyClick(title->field(), Qt::Key_Return);
    EXPECT_TRUE(b.main->texts().contains(QStringLiteral("Checkout")));
    EXPECT_FALSE(b.main->texts().contains(QStringLiteral("Category 000")));
    // The flow's own summary is in the renamed category.
    for (const FlowSummary& flow : b.library->summaries()) {
        if (flow.name == QStringLiteral("Flow 0")) {
            EXPECT_EQ(flow.categoryL1, QStringLiteral("Checkout"));
        }
    }
}

// A heading renamed while one flow of its category can't be moved: the user hears which flow
// stayed behind, and where it is now, and which moved, and the list shows the same.
TEST(GalleryMain, ARenamedHeadingTellsWhichFlowsMovedAndWhichDidnt)
{
    const struct {
        const char* what;
        // The file step that fails, by the path it acts on.
        std::function<bool(const QString&)> fails;
    } cases[] = {
        {"its folder can't be put into the new category's folder",
         [](const QString& path) { return path.endsWith(QStringLiteral("/flow-1")); }},
        {"its record can't be written in the new category's folder",
         [](const QString& path) { return path.contains(QStringLiteral("/checkout/flow-1/")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bands b;
        b.write(3, 1);
        Host host;
        b.open({900, 700}, host.actions());
        CategoryTitle* title = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (CategoryTitle* t : b.main->headings()) {
                if (t->isVisible() && t->name() == QStringLiteral("Category 000"))
                    title = t;
            }
            return title != nullptr;
        }));

        // EIO for each step the case picks; all other steps pass.
        FileSteps::setHook([&](FileSteps::Step, const QString& path) { return c.fails(path) ? EIO : 0; });
        typeInto(title->field(), QStringLiteral("Checkout"));
        QTest::keyClick(title->field(), Qt::Key_Return);
        // Cleared once Return is handled, so only the steps run for Return can fail.
        FileSteps::setHook({});

        ASSERT_TRUE(eventually([&] { return !host.reports.isEmpty(); }));
        ASSERT_EQ(host.reports.size(), 1);
        const QString told = host.reports.front();
        // The title says the rename was partial, and names the flow not moved and the new
        // category.
        EXPECT_TRUE(told.startsWith(QStringLiteral("The category was renamed for some of its flows only. "
                                                   "Not moved to “Checkout”: “Flow 1”.")))
            << told.toStdString();
        EXPECT_TRUE(told.endsWith(QStringLiteral(" Moved: “Flow 0” and “Flow 2”."))) << told.toStdString();
        // Named where it is: its folder in the old category, which holds it.
        const QString stayed = Bands::folderOf(1);
        // The flow left behind is named with the path of its folder in the old category and the
        // error's text.
        EXPECT_TRUE(told.contains(QStringLiteral("“Flow 1” is still in “%1”: %2.")
                                      .arg(b.lib.path(stayed), QString::fromLocal8Bit(std::strerror(EIO)))))
            << told.toStdString();
        // Its record still holds its name in the old folder.
        EXPECT_EQ(b.lib.store().readMeta(stayed).name, QStringLiteral("Flow 1"));
        for (const FlowSummary& flow : b.library->summaries()) {
            // Every flow but Flow 1 is in the new category.
            EXPECT_EQ(flow.categoryL1, flow.name == QStringLiteral("Flow 1") ? QStringLiteral("Category 000")
                                                                            : QStringLiteral("Checkout"))
                << flow.name.toStdString();
        }
    }
}

TEST(GalleryMain, AHeadingEmptiedAndLeftShowsItsNameAgainAndRenamesNothing)
{
    Bands b;
    b.write(2, 1);
    b.open();
    const QString name = QStringLiteral("Category 000");
    CategoryTitle* title = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (CategoryTitle* t : b.main->headings()) {
            if (t->isVisible() && t->name() == name)
                title = t;
        }
        return title && b.main->liveBand(Bands::folderOf(0));
    }));
    // Raw bytes of the index, to show afterwards that nothing was written.
    const QByteArray index = b.lib.readFile(QStringLiteral("index.json"));

    // Typed empty with the keyboard, then left by clicking the flow's name under it.
    b.main->window()->activateWindow();
    // The window must be active for a click to give the field focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(b.main->window()));
    QTest::mouseClick(title->field(), Qt::LeftButton, {}, title->field()->rect().center());
    ASSERT_TRUE(title->field()->hasFocus());
    // End and one Backspace per character leaves the field empty.
    QTest::keyClick(title->field(), Qt::Key_End);
    for (int i = 0; i < name.size(); ++i)
        QTest::keyClick(title->field(), Qt::Key_Backspace);
    ASSERT_TRUE(title->field()->text().isEmpty());
    QLineEdit* elsewhere = b.main->liveBand(Bands::folderOf(0))->nameField();
    // Clicking the flow's name field takes the focus from the heading.
    QTest::mouseClick(elsewhere, Qt::LeftButton, {}, elsewhere->rect().center());
    ASSERT_FALSE(title->field()->hasFocus());

    // Left empty, the heading shows its name again and renames nothing.
    EXPECT_EQ(title->field()->text(), name);
    // The index file is byte for byte the same.
    EXPECT_EQ(b.lib.readFile(QStringLiteral("index.json")), index);
    EXPECT_EQ(b.library->summaries().front().categoryL1, name);
}

TEST(GalleryMain, APendingFlowIsApproachedAtOnceThenGlidesToTheTop)
{
    struct Case {
        const char* what;
        int flow;
        QString search;
        MediaFilter media;
        // The target rests more than two viewport heights below the top.
        bool far;  // more than two screens from the top
    };
    const std::vector<Case> cases = {
        {"already in view", 1, "", MediaFilter::all, false},
        {"a screen below", 2, "", MediaFilter::all, false},
        {"first of its section", 100, "", MediaFilter::all, true},
        {"far below", 150, "", MediaFilter::all, true},
        {"hidden by the search", 120, "Flow 150", MediaFilter::all, true},
        {"hidden by the media filter", 120, "", MediaFilter::videos, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bands b;
        b.write(200, 1);
        b.open();
        // Search and filters need the index, so indexing must finish first.
        ASSERT_TRUE(waitForIndexing(*b.library));
        QCoreApplication::processEvents();
        b.model->setSearchText(c.search);
        b.settings->setMediaFilter(c.media);
        const QString folder = Bands::folderOf(c.flow);
        // The flow is in the filtered list only with no search and all media.
        EXPECT_EQ(isShown(*b.model, folder), c.search.isEmpty() && c.media == MediaFilter::all);
        QScrollBar* bar = b.main->verticalScrollBar();
        const int screen = b.main->viewport()->height();
        ASSERT_EQ(bar->value(), 0);

        // Asking for the flow clears the search and media filter so the flow is listed.
        b.model->setPendingScrollFlow(folder);
        EXPECT_TRUE(b.model->searchText().isEmpty());
        EXPECT_EQ(b.settings->mediaFilter(), MediaFilter::all);
        const int target = restingValue(*b.main, folder);
        ASSERT_GT(target, 0);
        // far holds exactly when the target is over two screens down.
        EXPECT_EQ(target > 2 * screen, c.far);
        // Before the request: a far flow is already one screen away (the list shows the flows
        // just above it), a near one waits where it is.
        const int start = c.far ? target - screen : 0;
        EXPECT_EQ(bar->value(), start);
        EXPECT_FALSE(b.main->isGliding());
        std::vector<int> seen;
        QObject::connect(bar, &QScrollBar::valueChanged, [&](int v) { seen.push_back(v); });

        // The glide starts on a later turn of the loop, then runs to its end.
        ASSERT_TRUE(eventually([&] { return b.main->isGliding(); }));
        ASSERT_TRUE(eventually([&] { return !b.main->isGliding(); }));
        EXPECT_EQ(bar->value(), target);
        ASSERT_GT(seen.size(), 3u) << "passed through points on the way";
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_GT(seen.front(), start);
        // The first step is under halfway, so the glide does not begin with a jump.
        EXPECT_LT(seen.front(), start + (target - start) / 2) << "no leap at the start of the glide";
        EXPECT_TRUE(restsAtTheTop(*b.main, *b.model, folder));
        // Carried out, the request is cleared from the model.
        EXPECT_FALSE(b.model->scrollTarget().has_value()) << "the request is cleared once carried out";

        // Taken up once: the section shown again finds nothing pending.
        seen.clear();
        // Consuming again finds nothing, so the list does not move.
        b.model->consumePendingScroll();
        QTest::qWait(20);
        EXPECT_TRUE(seen.empty());
        EXPECT_FALSE(b.main->isGliding());
    }
}

TEST(GalleryMain, TheRevealJumpsBehindTheCurtainAndKeepsTheBandInPlace)
{
    Bands b;
    b.write(200, 1);
    b.open();
    // Flows 15 and 150-159 match; 159 is the last of its section until the search goes.
    b.model->setSearchText(QStringLiteral("Flow 15"));
    const QString folder = Bands::folderOf(159);
    QScrollBar* bar = b.main->verticalScrollBar();
    // Flow 159's band is placed 250 px below the top of the view.
    bar->setValue(topOf(*b.main, folder) - 250);
    QCoreApplication::processEvents();
    FlowBand* band = b.main->liveBand(folder);
    ASSERT_NE(band, nullptr);
    const int shownAt = band->y();
    // The band is fully inside the viewport, so its place on screen can be compared afterwards.
    ASSERT_GT(shownAt, 0);
    ASSERT_LT(shownAt, b.main->viewport()->height() - band->height());

    bool glided = false;
    // glided becomes true if any value change happens during a glide.
    QObject::connect(bar, &QScrollBar::valueChanged, [&] { glided = glided || b.main->isGliding(); });
    std::vector<bool> curtain;
    // Each change of the curtain is recorded; two mean it went up and then down.
    QObject::connect(b.model.get(), &GalleryModel::revealCurtainChanged,
                     [&] { curtain.push_back(b.model->revealCurtain()); });
    FlowSummary flow;
    flow.folderName = folder;
    // Reveals the flow with the search cleared, behind the curtain.
    b.model->revealUnfiltered(flow);
    ASSERT_TRUE(eventually([&] { return curtain.size() == 2; }));
    EXPECT_FALSE(glided);
    EXPECT_FALSE(b.main->isGliding());
    // Flows 151 to 158 are back between 150 and 159, so 159 lies more than nine bands below 150.
    EXPECT_GT(topOf(*b.main, folder), topOf(*b.main, Bands::folderOf(150)) + 9 * band->height())
        << "the flows the search hid are back";
    band = b.main->liveBand(folder);
    ASSERT_NE(band, nullptr);
    // The list jumped so the band is on the same screen row as before.
    EXPECT_EQ(band->y(), shownAt) << "the band stays where it was on the screen";
}

namespace {

// The point a quarter or three quarters across a band's card, in the band's coordinates.
QPoint onCard(FlowBand& band, size_t card, bool rightHalf)
{
    ScreenCard* c = band.cards().at(card);
    // Mapped into the band's coordinates, since the drag events are sent to the band itself.
    return c->mapTo(&band, QPoint(rightHalf ? c->width() * 3 / 4 : c->width() / 4, 20));
}

template <class Event>
bool send(FlowBand& band, QPoint at, const QString& text)
{
    QMimeData data;
    data.setText(text);
    // Both copy and move are allowed; the band decides whether to accept.
    Event event(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent directly to the band, with no drag running in Qt.
    QCoreApplication::sendEvent(&band, &event);
    // Acceptance is the band's answer to whether it takes the drag.
    return event.isAccepted();
}

}  // namespace

TEST(GalleryMain, BandsTakeOnlyTheLibrarysOwnScreenDragsAndShowWhereTheyLand)
{
    Bands b;
    b.write(2, 3);
    const QString a = Bands::folderOf(0), c = Bands::folderOf(1);
    for (const QString& folder : {a, c}) {
        // Each file's contents name its flow and number, so moves can be read back from disk.
        for (int i = 1; i <= 3; ++i)
            b.lib.writeFile(folder + QStringLiteral("/0%1.png").arg(i), (folder == a ? "a" : "c") + QByteArray::number(i));
    }
    // A third flow without screens.
    FlowMeta none = sampleMeta(QStringLiteral("Empty"), 0);
    none.application = QStringLiteral("Shop");
    none.categoryL1 = QStringLiteral("Category 000");
    const QString empty = QStringLiteral("shop/category-000/empty");
    QDir().mkpath(b.lib.path(empty));
    b.lib.store().writeMeta(none, empty);
    // Added to the index so the library lists it on open.
    b.lib.store().appendToIndex(FlowStore::summary(none, empty));
    Host host;
    b.open({900, 900}, host.actions());
    ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, a, 3) && cardsShown(*b.main, c, 3); }));
    const auto contents = [&](const QString& folder) {
        QByteArrayList out;
        for (const ScreenRef& s : b.lib.store().readMeta(folder).screens)
            out << b.lib.readFile(folder + "/" + s.filename);
        return out;
    };
    GallerySelection& selection = b.model->selection();
    FlowBand* target = b.main->liveBand(c);
    // The text a drag of flow a's second screen carries.
    const QString payload = ScreenDrop::payloadText({a, "02.png"});
    ASSERT_TRUE(b.main->liveBand(empty));
    EXPECT_TRUE(b.main->liveBand(empty)->emptyTarget()->isVisible());

    // Without a drag of the library's own, even the right text is refused.
    EXPECT_FALSE(send<QDragEnterEvent>(*target, onCard(*target, 0, false), payload));

    // The drag of a's second screen, carrying just that screen.
    selection.setDrag({a, "02.png"}, {{a, "02.png"}});
    ASSERT_TRUE(eventually([&] { return b.main->liveBand(a)->cards().size() == 2; }))
        << "the carried card leaves its row";
    // Refused: paths leaving the library, a screen that is not the one carried, and plain text.
    for (const QString& hostile : {QStringLiteral("../x|y"), QStringLiteral("/etc|passwd"), ScreenDrop::payloadText({c, "01.png"}),
                                   QStringLiteral("Some text")})
        EXPECT_FALSE(send<QDragEnterEvent>(*target, onCard(*target, 0, false), hostile)) << hostile.toStdString();
    // A refused drag leaves no zone targeted.
    EXPECT_FALSE(target->targetedZone());

    // Hovering opens the ghost where the screen would land; leaving closes it.
    EXPECT_TRUE(send<QDragEnterEvent>(*target, onCard(*target, 0, false), payload));
    EXPECT_EQ(target->targetedZone(), 0);
    ASSERT_TRUE(target->ghost() && target->ghost()->isVisible());
    EXPECT_LT(target->ghost()->x(), target->cards().at(0)->x());
    // A single screen carried shows no count on the ghost.
    EXPECT_TRUE(DropGhost::countText(target->ghost()->count()).isEmpty());
    // Over the right half of the third card: zone 3, after it.
    EXPECT_TRUE(send<QDragMoveEvent>(*target, onCard(*target, 2, true), payload));
    EXPECT_EQ(target->targetedZone(), 3);
    EXPECT_GT(target->ghost()->x(), target->cards().at(2)->x());
    // Leaving clears the zone and hides the ghost.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(target, &leave);
    EXPECT_FALSE(target->targetedZone());
    EXPECT_FALSE(target->ghost()->isVisible());

    // Dropped on the right half of the first card: after it.
    EXPECT_TRUE(send<QDragEnterEvent>(*target, onCard(*target, 0, true), payload));
    EXPECT_TRUE(send<QDropEvent>(*target, onCard(*target, 0, true), payload));
    // The drag is over once dropped.
    EXPECT_FALSE(selection.dragged());
    // Both flows' files settle in the background, each in its own steps.
    ASSERT_TRUE(eventually([&] {
        // a keeps a1 and a3; c becomes c1, a2, c2, c3.
        return contents(a) == QByteArrayList({"a1", "a3"}) && contents(c) == QByteArrayList({"c1", "a2", "c2", "c3"});
    })) << "the move ends in the background";
    EXPECT_EQ(contents(a), (QByteArrayList{"a1", "a3"}));
    EXPECT_FALSE(selection.dragged());
    ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, c, 4) && cardsShown(*b.main, a, 2); }));

    // Two selected screens carried within their flow: the ghost counts them.
    selection.setIds({{c, "01.png"}, {c, "02.png"}});
    selection.setDrag({c, "02.png"}, selection.ids());
    target = b.main->liveBand(c);
    // Both carried cards leave c's row, which keeps c2 and c3.
    ASSERT_TRUE(eventually([&] { return target->cards().size() == 2; }));
    const QString inside = ScreenDrop::payloadText({c, "02.png"});
    EXPECT_TRUE(send<QDragEnterEvent>(*target, onCard(*target, 1, true), inside));
    // Zones count places among all the flow's screens: card 1 shown is the flow's fourth, so after
    // it is 4.
    EXPECT_EQ(target->targetedZone(), 4);
    // Two screens carried: the ghost shows ×2.
    EXPECT_EQ(DropGhost::countText(target->ghost()->count()), QStringLiteral("\u00D72"));
    EXPECT_TRUE(send<QDropEvent>(*target, onCard(*target, 1, true), inside));
    // The carried screens land at the end in their own order.
    EXPECT_EQ(contents(c), (QByteArrayList{"c2", "c3", "c1", "a2"}));
    // The selection is cleared by the drop.
    EXPECT_TRUE(selection.ids().isEmpty());

    // The empty flow takes screens at its front.
    selection.setDrag({a, "01.png"}, {{a, "01.png"}});
    FlowBand* hollow = b.main->liveBand(empty);
    const QPoint middle = hollow->emptyTarget()->mapTo(hollow, hollow->emptyTarget()->rect().center());
    const QString first = ScreenDrop::payloadText({a, "01.png"});
    // Aimed at the centre of the empty flow's drop target.
    EXPECT_TRUE(send<QDragEnterEvent>(*hollow, middle, first));
    EXPECT_TRUE(hollow->emptyTarget()->isTargeted());
    EXPECT_TRUE(send<QDropEvent>(*hollow, middle, first));
    // The store renames files after the record: wait for the move's end, not its first write.
    ASSERT_TRUE(eventually([&] { return contents(a) == QByteArrayList{"a3"} && contents(empty).size() == 1; }));
    // The empty flow now holds a1 alone.
    EXPECT_EQ(contents(empty), QByteArrayList{"a1"});
    EXPECT_EQ(contents(a), QByteArrayList{"a3"});
    EXPECT_TRUE(host.reports.isEmpty()) << host.reports.join(", ").toStdString();
}


// Screens dropped onto another band on a disk that fails from one file step on: the report's
// title says the screens couldn't be moved only when the next open doesn't hold them moved,
// and says the change was made when the move stands and a step is left for the next open.
TEST(GalleryMain, ADropOnABrokenDiskIsToldUnderATitleTrueToWhatTheDiskHolds)
{
    int total = 0;
    int stride = 1;
    bool sawMade = false;
    bool sawFailed = false;
    // Pass 0 runs clean and counts the file steps; later passes fail from step k on, k stepping by
    // stride up to that count.
    for (int k = 0; k == 0 || k <= total; k += k == 0 ? 1 : stride) {
        // Odd steps fail with ENOSPC, even ones with EIO.
        const int err = k % 2 ? ENOSPC : EIO;
        SCOPED_TRACE("from step " + std::to_string(k) + " of " + std::to_string(total));
        Bands b;
        b.write(2, 3);
        const QString a = Bands::folderOf(0), c = Bands::folderOf(1);
        for (const QString& folder : {a, c}) {
            for (int i = 1; i <= 3; ++i)
                b.lib.writeFile(folder + QStringLiteral("/0%1.png").arg(i), folder.toUtf8() + QByteArray::number(i));
        }
        Host host;
        b.open({900, 900}, host.actions());
        ASSERT_TRUE(eventually([&] { return cardsShown(*b.main, a, 3) && cardsShown(*b.main, c, 3); }));
        b.model->selection().setDrag({a, "02.png"}, {{a, "02.png"}});
        ASSERT_TRUE(eventually([&] { return b.main->liveBand(a)->cards().size() == 2; }));
        FlowBand* target = b.main->liveBand(c);
        const QString payload = ScreenDrop::payloadText({a, "02.png"});
        ASSERT_TRUE(send<QDragEnterEvent>(*target, onCard(*target, 0, true), payload));

        // Thumbnails are no part of the move: only the library's own files fail.
        std::atomic<int> steps{0};
        FileSteps::setHook([&steps, k, err](FileSteps::Step, const QString& path) {
            // Thumbnail files never fail.
            if (path.contains(QStringLiteral("/.thumbs/")))
                return 0;
            // Counts every library step and fails each from the k-th on; with k 0 nothing fails.
            return ++steps >= k && k > 0 ? err : 0;
        });
        ASSERT_TRUE(send<QDropEvent>(*target, onCard(*target, 0, true), payload));
        const bool ended = eventually([&] {
            // Done when neither flow has writes under way; the clean pass also waits for the four
            // cards.
            return !b.library->hasWritesUnderWay(a) && !b.library->hasWritesUnderWay(c)
                && (k > 0 || cardsShown(*b.main, c, 4));
        });
        FileSteps::setHook({});
        ASSERT_TRUE(ended);
        if (k == 0) {
            total = steps;
            ASSERT_GT(total, 3);
            // For example 60 steps give 60 / 25 = 2, made odd as 3, so k runs 1, 4, 7 and on.
            stride = std::max(1, total / 25) | 1;
            EXPECT_TRUE(host.reports.isEmpty());
            continue;
        }
        // What the next open holds, on the repaired disk.
        bool moved = false;
        {
            // A fresh library over the same disk, now working again; scoped so it is gone before
            // the next pass.
            TestSettings again(b.lib.root());
            FlowLibrary reopened(*again, std::make_shared<SilentRecognizer>());
            waitForIndexing(reopened);
            const std::optional<FlowMeta> target = reopened.meta(c);
            // Moved if flow c's record, as reopened, holds four screens.
            moved = target && target->screens.size() == 4;
        }
        if (!moved) {
            // A move the next open doesn't hold must be told as a failure.
            ASSERT_TRUE(eventually([&] { return !host.reports.isEmpty(); })) << "a move that didn't happen is not told";
            EXPECT_TRUE(host.reports.front().startsWith(QStringLiteral("Couldn't move the screens. ")))
                << host.reports.front().toStdString();
            sawFailed = true;
        } else if (eventually([&] { return !host.reports.isEmpty(); }, 1500)) {
            EXPECT_TRUE(host.reports.front().startsWith(QStringLiteral("The change was made. ")))
                << host.reports.front().toStdString();
            sawMade = true;
        }
        // The first failed pass ends the test, rather than repeating its failure for every later
        // step.
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_TRUE(sawFailed);
    // At least one failure point must leave the move standing with a step left for the next open.
    EXPECT_TRUE(sawMade) << "no step left the move to be finished";
}

namespace {

// The tour library's list, searched as typed.
struct TourList : Bands {
    explicit TourList(const QString& query = QString())
    {
        // The tour library, then indexing, which the search needs before results exist.
        buildTourLibrary(lib);
        openModel();
        EXPECT_TRUE(waitForIndexing(*library));
        // The query is set before the column is built, so this list is made for it afresh.
        model->setSearchText(query);
        main = std::make_unique<GalleryMain>(*model, GalleryActions{});
        // 1400 px tall, so more bands are live for the comparison.
        main->resize(900, 1400);
        main->show();
    }

    // What the list shows: headings and names, and each band's cards (a hit marked), and
    // whether it offers to show all.
    QStringList look() const
    {
        QStringList out = main->texts();
        for (const GalleryMain::Item& item : main->items()) {
            const FlowBand* band = item.heading ? nullptr : main->liveBand(item.flow.folderName);
            if (!band)
                continue;
            QString line = item.flow.name + QStringLiteral(":");
            for (const ScreenCard* card : band->cards()) {
                // A card that is a search hit is marked with an asterisk.
                line += QLatin1Char(' ') + card->id().filename + (card->isSearchHit() ? QStringLiteral("*") : QString());
                // Such a card is not hidden itself, but is not on show either.
                if (!card->isVisible())
                    line += QStringLiteral("(unseen)");  // not hidden itself, yet not on show
            }
            // Whether the band offers to show all its screens.
            if (!band->showAllButton()->isHidden())
                line += QStringLiteral(" [show all]");
            out << line;
        }
        return out;
    }
};

}  // namespace

// Results that follow a key are applied in place (only the bands whose hits changed are shown
// again, the list kept when its flows are the same); every step must look like a list made
// afresh for that query.
TEST(GalleryMain, ResultsAppliedKeyByKeyLookLikeAListMadeForTheQuery)
{
    struct Case {
        const char* what;
        QStringList typed;
    };
    const std::vector<Case> cases = {
        {"narrowing, the same flows with fewer hits", {"c", "ca", "car", "card"}},
        {"widening", {"card", "car", "ca", "c"}},
        {"cleared", {"car", ""}},
        {"no hits, then hits again", {"card", "cardzz", "cardz", "c"}},
        {"another word", {"card", "cr", "créer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TourList typing;
        typing.model->setTiming({0, 0, 0});  // every scan goes to the worker
        for (const QString& text : c.typed) {
            typing.model->setSearchText(text);
            // The model must have taken this text as its query before comparing.
            ASSERT_TRUE(eventually([&] { return typing.model->query() == text; })) << text.toStdString();
            // A list built fresh for the same text, which the typed list must match.
            const TourList fresh(text);
            ASSERT_TRUE(eventually([&] { return typing.look() == fresh.look(); }))
                << text.toStdString() << "\n  typed: " << typing.look().join(" | ").toStdString()
                << "\n  fresh: " << fresh.look().join(" | ").toStdString();
        }
    }
}

// Cards coming back when a search is cleared are shown together under their hidden row, but
// not while one of the row's cards is having its name edited: hiding the row would take the
// focus away from it.
TEST(GalleryMain, CardsComingBackAfterASearchLeaveACardNameBeingEditedFocused)
{
    TourList typing(QStringLiteral("your"));
    typing.main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(typing.main.get()));
    FlowBand* band = nullptr;
    // Finds a band with cards shown and at least two of its flow's screens hidden by the search.
    const auto narrowed = [&] {
        for (const GalleryMain::Item& item : typing.main->items()) {
            FlowBand* live = item.heading ? nullptr : typing.main->liveBand(item.flow.folderName);
            if (live && !live->cards().empty() && item.flow.screenCount - std::ssize(live->cards()) >= 2) {
                band = live;
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(eventually(narrowed)) << "a band showing some of its screens: " << typing.look().join(" | ").toStdString();
    const qint64 screens = band->flow().screenCount;
    QLineEdit* name = band->cards().front()->nameField();
    // The first card's name field takes the focus, as if being edited.
    name->setFocus();
    ASSERT_TRUE(name->hasFocus());

    typing.model->setSearchText(QString());
    // Done when the query is empty and every screen of the flow has its card again.
    ASSERT_TRUE(eventually([&] { return typing.model->query().isEmpty() && std::ssize(band->cards()) == screens; }));
    // The field being edited keeps the focus through the cards coming back.
    EXPECT_TRUE(name->hasFocus()) << "the name being edited keeps the focus";
    // Looked at once the other window, made to compare, has taken the focus.
    const TourList fresh;
    ASSERT_TRUE(eventually([&] { return typing.look() == fresh.look(); }))
        << "\n  typed: " << typing.look().join(" | ").toStdString()
        << "\n  fresh: " << fresh.look().join(" | ").toStdString();
}

// The search field's clear button: there with text, it empties the field and the search, and
// leaves with the text.
TEST(GalleryView, SearchClearButtonEmptiesTheSearchAndLeavesWithTheText)
{
    Bands b;
    buildTourLibrary(b.lib);
    b.openModel();
    ASSERT_TRUE(waitForIndexing(*b.library));
    // A reference kept before the view is handed the model; release leaves the unique pointer
    // without it.
    GalleryModel& model = *b.model;
    GalleryView view(b.model.release(), GalleryActions{}, GalleryParts{}, NewFlowEntryContext{});
    view.resize(1366, 768);
    view.show();
    QLineEdit* field = view.searchField();
    QToolButton* clear = nullptr;
    // The clear button is the tool button whose action is named clearSearch.
    for (QToolButton* button : field->findChildren<QToolButton*>()) {
        if (button->defaultAction() && button->defaultAction()->objectName() == QStringLiteral("clearSearch"))
            clear = button;
    }
    ASSERT_NE(clear, nullptr);
    // Hidden while the field is empty.
    EXPECT_FALSE(clear->isVisible()) << "nothing to clear";

    typeInto(field, QStringLiteral("car"));
    ASSERT_TRUE(eventually([&] { return model.query() == QStringLiteral("car"); }));
    ASSERT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    // Clicking empties the field and then the model's query, and the button goes.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(eventually([&] { return model.query().isEmpty(); }));
    EXPECT_FALSE(clear->isVisible());
}
