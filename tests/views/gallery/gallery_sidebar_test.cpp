/*
 * Tests the gallery sidebar: the application chooser, how categories and flows are listed,
 * collapsing, clicks, count wording, drag reordering, refused drags, and what a flow move reports
 * when file steps fail. The Sidebar fixture fills a temporary library, then builds settings,
 * FlowLibrary, search index, model and widget in turn, each taking references to the ones before,
 * and waits for indexing so rows exist before any test reads them. Tests drive the widget with
 * QTest events or the fixture's drop helpers, then check the rows shown, the model's selection and
 * the library. The last test fails chosen file steps with EIO through a FileSteps hook, then
 * checks the alert and what replaying the journal finds on disk.
 */
#include "gallery/gallery_model.h"
#include "library/flow_library.h"
#include "app/shell_fixture.h"
#include "library/library_harness.h"
#include "views/gallery/gallery_sidebar.h"
#include "views/gallery/sidebar_list.h"
#include "app/main_window.h"
#include "app/root_view.h"
#include "library/store_outcome.h"
#include "platform/file_steps.h"
#include "storage/change_will_finish_error.h"
#include "storage/store_journal.h"
#include "support/scripted_dialogs.h"
#include "support/sidebar_drop.h"
#include "views/gallery/gallery_view.h"

#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QSlider>
#include <QScopeGuard>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// Shop: Cart (two flows), Maps (one flow) and one flow without category; and a second
// application.
struct Sidebar {
    TempLibrary lib;
    // Built from lib.root(), so lib must be declared above it: members are initialized in
    // declaration order.
    TestSettings settings{lib.root()};
    // Kept in dependency order so that destruction, which runs in reverse, removes the view before
    // the model and the model before the library they hold references to.
    std::unique_ptr<FlowLibrary> library;
    std::unique_ptr<GallerySearchIndex> index;
    std::unique_ptr<GalleryModel> model;
    std::unique_ptr<GallerySidebar> view;

    // With empty set, no flows are added and no application is selected.
    explicit Sidebar(bool empty = false)
    {
        if (!empty) {
            lib.addFlow("shop/cart/pay", "Pay", QStringLiteral("Shop"), QStringLiteral("Cart"), 2);
            lib.addFlow("shop/cart/review", "Review", QStringLiteral("Shop"), QStringLiteral("Cart"), 1);
            lib.addFlow("shop/maps/find", "Find", QStringLiteral("Shop"), QStringLiteral("Maps"), 3);
            // A flow with no category is listed under "Uncategorized", as the row test expects.
            lib.addFlow("shop/uncategorized/notes", "Notes", QStringLiteral("Shop"), std::nullopt, 1);
            lib.addFlow("bank/home/login", "Login", QStringLiteral("Bank"), QStringLiteral("Home"), 1);
            // Only the selected application's categories are listed, so Bank's Home stays hidden
            // until the chooser switches to Bank.
            settings->setSelectedApp(QStringLiteral("Shop"));
        }
        library = std::make_unique<FlowLibrary>(*settings, std::make_shared<SilentRecognizer>());
        index = std::make_unique<GallerySearchIndex>(*library);
        model = std::make_unique<GalleryModel>(*library, *settings, *index);
        view = std::make_unique<GallerySidebar>(*model);
        // A fixed size gives rows real geometry, so the x and y positions that clicks and drops
        // compute from row top and height land on the intended rows.
        view->resize(280, 600);
        view->show();
        // EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a
        // constructor.
        EXPECT_TRUE(waitForIndexing(*library));
    }
    SidebarList& list() { return *view->list(); }

    // Category names, and under each its flows' names, as the sidebar lists them.
    QStringList shown()
    {
        QStringList out;
        // Rows that are neither categories nor flows, such as the end strip, are skipped. Flow
        // names get a two-space indent so that filtering on "^\\w" keeps only categories.
        for (const SidebarList::Row& row : list().rows()) {
            if (row.kind == SidebarList::Row::Kind::category)
                out << row.category;
            else if (row.kind == SidebarList::Row::Kind::flow)
                out << "  " + row.flow.name;
        }
        return out;
    }

    // Drags `from` (started as the row's own gesture would) and moves and drops it `dy` below
    // the top of `to`. False when the list refused the drop.
    bool drop(const SidebarList::Row* from, const SidebarList::Row* to, int dy)
    {
        // Nothing is sent when either row is missing or the list won't start the drag, so a
        // refused start reads as a refused drop.
        if (!from || !to || !list().beginDrag(*from))
            return false;
        // The dy offset picks the zone on the target row. For example, 3 below a flow's top drops
        // above that flow, and 20 below a category's top joins that category.
        return send(QPoint(40, to->top + dy));
    }
    // Drops with no beginDrag first, which the list must treat as a drag that didn't start there.
    bool send(const QPoint& at) { return dropAt(list(), at); }
};

}  // namespace

TEST(GallerySidebar, OnlyTheUsersChoiceSelectsAnApplication)
{
    Sidebar s;
    QComboBox* chooser = s.view->appChooser();
    ASSERT_EQ(chooser->count(), 2);
    EXPECT_EQ(chooser->currentText(), "Shop");

    // A programmatic change and a refill move nothing.
    chooser->setCurrentIndex(chooser->findText("Bank"));
    s.library->reload();
    EXPECT_EQ(s.settings->selectedApp(), QStringLiteral("Shop"));

    // The user's choice selects and clears the selected category.
    s.model->setSelectedCategory(QStringLiteral("Cart"));
    // Put back on Shop so that Key_Up moves one entry up to Bank, which is the only other entry.
    chooser->setCurrentIndex(chooser->findText("Shop"));
    chooser->setFocus();
    QTest::keyClick(chooser, Qt::Key_Up);  // Bank sorts before Shop
    EXPECT_EQ(s.settings->selectedApp(), QStringLiteral("Bank"));
    // The user's switch also clears the category that was selected just above.
    EXPECT_FALSE(s.model->selectedCategory());
    EXPECT_EQ(s.shown(), (QStringList{"Home", "  Login"}));
}

TEST(GallerySidebar, EmptyLibraryOffersNoApplication)
{
    Sidebar s(true);
    // Given no applications, the chooser's items are only the placeholder.
    EXPECT_EQ(GallerySidebar::chooserItems({}), QStringList{"No application"});
    ASSERT_EQ(s.view->appChooser()->count(), 1);
    EXPECT_EQ(s.view->appChooser()->itemText(0), "No application");
    EXPECT_TRUE(s.shown().isEmpty());
}

TEST(GallerySidebar, RowsCountsCollapsingAndClicks)
{
    Sidebar s;
    EXPECT_EQ(s.shown(), (QStringList{"Cart", "  Pay", "  Review", "Maps", "  Find", "Uncategorized", "  Notes"}));
    EXPECT_EQ(s.list().categoryRow("Cart")->count, 2);

    // The chevron collapses; the name opens the category.
    const SidebarList::Row* cart = s.list().categoryRow("Cart");
    // x 14 hits the chevron and collapses Cart. x 80, further along the same row, hits the name
    // and selects the category.
    QTest::mouseClick(&s.list(), Qt::LeftButton, {}, QPoint(14, cart->top + cart->height / 2));
    EXPECT_EQ(s.shown(), (QStringList{"Cart", "Maps", "  Find", "Uncategorized", "  Notes"}));
    // The row is looked up again after the collapse changed the list, rather than reusing the
    // earlier pointer.
    cart = s.list().categoryRow("Cart");
    QTest::mouseClick(&s.list(), Qt::LeftButton, {}, QPoint(80, cart->top + cart->height / 2));
    EXPECT_EQ(s.model->selectedCategory(), QStringLiteral("Cart"));
    ASSERT_TRUE(s.model->scrollTarget());
    // A category's scroll target id is its name prefixed with "category:".
    EXPECT_EQ(s.model->scrollTarget()->id, "category:Cart");

    // A flow row scrolls to its band and marks "All flows" again.
    const SidebarList::Row* find = s.list().flowRow("shop/maps/find");
    QTest::mouseClick(&s.list(), Qt::LeftButton, {}, QPoint(80, find->top + 5));
    EXPECT_FALSE(s.model->selectedCategory());
    EXPECT_EQ(s.model->scrollTarget()->id, "shop/maps/find");

    // The slider writes fractional heights.
    s.view->sizeSlider()->setValue(2155);
    // The slider works in tenths: 2155 becomes a height of 215.5.
    EXPECT_DOUBLE_EQ(s.settings->thumbnailHeight(), 215.5);
}

TEST(GallerySidebar, CountsAgreeInNumber)
{
    struct Case {
        qint64 flows, screens;
        const char* header;
        const char* tip;
    };
    // Covers zero, which takes the plural, one flow with one screen, one flow with several
    // screens, and plurals for both counts.
    for (const Case& c : {Case{0, 0, "0 FLOWS", "0 flows · 0 screens"}, Case{1, 1, "1 FLOW", "1 flow · 1 screen"},
                          Case{1, 3, "1 FLOW", "1 flow · 3 screens"}, Case{12, 87, "12 FLOWS", "12 flows · 87 screens"}}) {
        EXPECT_EQ(SidebarList::headerText(c.flows), QString::fromUtf8(c.header));
        EXPECT_EQ(SidebarList::allFlowsTip(c.flows, c.screens), QString::fromUtf8(c.tip));
    }
}

TEST(GallerySidebar, DragsReorderCategoriesAndFlows)
{
    Sidebar s;
    auto& l = s.list();
    // A category before another, then to the end (the end strip).
    EXPECT_TRUE(s.drop(l.categoryRow("Maps"), l.categoryRow("Cart"), 2));
    EXPECT_EQ(s.shown().filter(QRegularExpression("^\\w")), (QStringList{"Maps", "Cart", "Uncategorized"}));
    // The end strip puts Maps after Cart, yet "Uncategorized" still comes last.
    EXPECT_TRUE(s.drop(l.categoryRow("Maps"), l.endRow(), 4));
    EXPECT_EQ(s.shown().filter(QRegularExpression("^\\w")), (QStringList{"Cart", "Maps", "Uncategorized"}));

    // A flow onto the upper zone of the flow above it.
    EXPECT_TRUE(s.drop(l.flowRow("shop/cart/review"), l.flowRow("shop/cart/pay"), 3));
    EXPECT_EQ(s.shown().mid(0, 3), (QStringList{"Cart", "  Review", "  Pay"}));

    // A flow onto another category's row joins it, last; onto "Uncategorized" it loses its category.
    EXPECT_TRUE(s.drop(l.flowRow("shop/cart/pay"), l.categoryRow("Maps"), 20));
    EXPECT_EQ(s.shown(), (QStringList{"Cart", "  Review", "Maps", "  Find", "  Pay", "Uncategorized", "  Notes"}));
    QString pay;
    // The flow is found again by name, because the tests look it up by folder name and the move
    // may have changed its folder.
    for (const FlowSummary& flow : s.library->summaries()) {
        if (flow.name == "Pay")
            pay = flow.folderName;
    }
    ASSERT_NE(s.list().flowRow(pay), nullptr);
    EXPECT_EQ(s.library->meta(pay)->categoryL1, QStringLiteral("Maps"));
    // Dropped on "Uncategorized", Pay loses its category and is listed after Notes.
    EXPECT_TRUE(s.drop(l.flowRow(pay), l.categoryRow("Uncategorized"), 5));
    EXPECT_EQ(s.shown(), (QStringList{"Cart", "  Review", "Maps", "  Find", "Uncategorized", "  Notes", "  Pay"}));
}

TEST(GallerySidebar, RefusedDragsChangeNothing)
{
    Sidebar s;
    auto& l = s.list();
    const QStringList before = s.shown();
    // Both the rows and the stored category order are captured, so the end can show that neither
    // changed.
    const QStringList order = s.library->categoryOrder();
    // A category over a flow row, a flow over the end strip, and a drag that did not start here.
    EXPECT_FALSE(s.drop(l.categoryRow("Maps"), l.flowRow("shop/cart/pay"), 2));
    // A refused drop must also leave no drop indicator.
    EXPECT_FALSE(l.dropIndicator());
    EXPECT_FALSE(s.drop(l.flowRow("shop/cart/pay"), l.endRow(), 2));
    // Sent without beginDrag, this drop must be refused.
    EXPECT_FALSE(s.send(QPoint(40, l.categoryRow("Cart")->top + 2)));
    // "Uncategorized" can't be dragged at all.
    EXPECT_FALSE(l.beginDrag(*l.categoryRow("Uncategorized")));
    EXPECT_FALSE(l.drag().active());
    EXPECT_EQ(s.shown(), before);
    EXPECT_EQ(s.library->categoryOrder(), order);
}

// A flow dragged onto another category while the disk fails at one step or another: the window
// tells which flow stayed and in which folder it is, tells a move the next open finishes as
// made, and says nothing when the move stands; the disk holds what it says.
TEST(GallerySidebar, AFlowDroppedOnAnotherCategoryTellsWhereItIsWhenItStays)
{
    const QString from = QStringLiteral("photo-editor/sign-up/welcome");
    const QString to = QStringLiteral("photo-editor/onboarding/welcome");
    // Journal files carry the marker in their path. The index is any path ending in index.json.
    const auto journal = [](const QString& path) { return path.contains(QStringLiteral("/.zembra-journal-")); };
    const auto index = [](const QString& path) { return path.endsWith(QStringLiteral("/index.json")); };
    // stays means the flow is still in its old folder and an alert says so. stands means the move
    // is complete with no alert. willFinish means the journal completes the move on the next open.
    enum class Then { stays, stands, willFinish };
    using Step = FileSteps::Step;
    // Whether a step fails, asked of each step in turn.
    using Fails = std::function<bool(Step, const QString&)>;
    // Latches: once first(path) matches, that step and every later one fails. The flag is shared,
    // so copies of the std::function all see it.
    const auto fromThenOn = [](std::function<bool(const QString&)> first) -> Fails {
        return [first, failing = std::make_shared<bool>(false)](Step, const QString& path) {
            return *failing = *failing || first(path);
        };
    };
    const struct {
        const char* what;
        Fails fails;
        Then then;
    } cases[] = {
        {"its journal can't be written", [&](Step, const QString& path) { return journal(path); }, Then::stays},
        {"its folder can't be put in the new category's folder",
         [&](Step step, const QString& path) { return step == Step::rename && path.endsWith(to); }, Then::stays},
        {"its record can't be written there",
         [&](Step, const QString& path) { return path.contains(QStringLiteral("/") + to + QStringLiteral("/")); },
         Then::stays},
        {"the index can't be written", [&](Step, const QString& path) { return index(path); }, Then::stays},
        {"the emptied category's folder can't be removed",
         [&](Step step, const QString& path) { return step == Step::remove && path.endsWith(QStringLiteral("/sign-up")); },
         Then::stands},
        {"its journal can't be removed once done",
         [&](Step step, const QString& path) { return step == Step::remove && journal(path); }, Then::stands},
        {"only its place in the order can't be stored",
         [&, written = std::make_shared<int>(0)](Step step, const QString& path) {
             // Lets the first rename onto index.json succeed and fails only the second.
             return step == Step::rename && index(path) && ++*written == 2;
         },
         Then::stands},
        {"the disk fails from its record's write on",
         fromThenOn([&](const QString& path) { return path.contains(QStringLiteral("/") + to + QStringLiteral("/")); }),
         Then::willFinish},
    };
    // Each case gets a fresh fixture, so a failure in one case leaves nothing on disk for the
    // next.
    const auto drag = [&](const Fails& fails, Then then) {
        ShellFixture f;
        const FlowMeta welcome = f.lib.addFlow(from, "Welcome", QStringLiteral("Photo Editor"), QStringLiteral("Sign Up"), 1);
        f.lib.addFlow("photo-editor/onboarding/crop", "Crop", QStringLiteral("Photo Editor"), QStringLiteral("Onboarding"), 1);
        f.settings->setSelectedApp(QStringLiteral("Photo Editor"));
        MainWindow* window = f.open();
        window->show();
        FlowLibrary& library = window->root().library();
        ASSERT_TRUE(waitForIndexing(library));
        SidebarList& list = *static_cast<GallerySidebar*>(window->root().gallery()->sidebar())->list();
        const SidebarList::Row* row = list.flowRow(from);
        const SidebarList::Row* onboarding = list.categoryRow(QStringLiteral("Onboarding"));
        ASSERT_TRUE(row && onboarding);
        // The drag starts before the hook is set, so only the drop's file steps can fail.
        ASSERT_TRUE(list.beginDrag(*row));

        // The hook fails a step with EIO when the case says so, and returns 0 to let it succeed.
        FileSteps::setHook([&](Step step, const QString& path) { return fails(step, path) ? EIO : 0; });
        // The guard clears the hook even when an ASSERT returns early. It is also cleared right
        // after the drop, so the checks below read the disk with no failures.
        const auto unhook = qScopeGuard([] { FileSteps::setHook({}); });
        EXPECT_TRUE(dropAt(list, QPoint(40, onboarding->top + onboarding->height / 2)));
        FileSteps::setHook({});

        std::vector<RootDialogs::Alert>& told = f.dialogs->alerts;
        const FlowStore store = f.lib.store();
        if (then == Then::stays) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told.front().message, QStringLiteral("The flow couldn't be moved."));
            // The alert names the flow, its old folder path and the system's text for EIO.
            EXPECT_EQ(told.front().informative.toStdString(),
                      QStringLiteral("“Welcome” is still in “%1”: %2.")
                          .arg(f.lib.path(from), QString::fromLocal8Bit(std::strerror(EIO)))
                          .toStdString());
        } else if (then == Then::willFinish) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told.front().message, StoreOutcome::standsTitle());
            EXPECT_EQ(told.front().informative, ChangeWillFinishError::fixedText());
        } else {
            // When an alert appears anyway, its text is printed with the failure.
            EXPECT_TRUE(told.empty()) << (told.empty() ? QString() : told.front().informative).toStdString();
        }

        // holds is the folder the flow must end up in: the old one when it stays, the new one
        // otherwise.
        const QString holds = then == Then::stays ? from : to;
        EXPECT_NE(list.flowRow(holds), nullptr) << "the sidebar lists it where it is";
        // What the next open finds.
        JournalRun::open(store);
        EXPECT_EQ(store.readMeta(holds).categoryL1,
                  then == Then::stays ? welcome.categoryL1 : std::optional<QString>(QStringLiteral("Onboarding")));
        // The other folder must not exist, so the flow is in exactly one place.
        EXPECT_FALSE(f.lib.exists(then == Then::stays ? to : from));
        QStringList listed;
        // The stored index must also list the flow under its final folder name.
        for (const FlowSummary& flow : store.loadIndexSnapshotForMutation().index.flows)
            listed << flow.folderName;
        EXPECT_TRUE(listed.contains(holds)) << listed.join(QLatin1Char(' ')).toStdString();
    };
    for (const auto& c : cases) {
        // Labels any failure with the case being run.
        SCOPED_TRACE(c.what);
        drag(c.fails, c.then);
    }
}
