/*
 * Tests the gallery's selection bar against a real library on disk. Each test builds a `Bar`
 * fixture holding two flows, sets the model's selection and then drives the bar's buttons and move
 * menu. The bar's confirm and report hooks are lambdas that record each question and report, and
 * `answer` decides every confirmation, so a delete goes ahead only once a test sets it. Duplicate
 * and move run in the background, so tests poll `isBusy` until it clears before counting screens.
 * The last test makes file steps fail and checks that what the bar reports agrees with what a
 * freshly opened library finds.
 */
#include "app/shell_fixture.h"
#include "gallery/gallery_model.h"
#include "library/flow_library.h"
#include "library/library_harness.h"
#include "platform/file_error.h"
#include "platform/file_steps.h"
#include "storage/thumbnail_cache.h"
#include "views/gallery/selection_bar.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

using namespace zembra;
using namespace zembra::test;

namespace {

struct Bar {
    TempLibrary lib;
    // Built from `lib.root()`, so it must stay declared after `lib`, because members are
    // initialised in declaration order.
    TestSettings settings{lib.root()};
    std::unique_ptr<FlowLibrary> library;
    std::unique_ptr<GallerySearchIndex> index;
    std::unique_ptr<GalleryModel> model;
    ThumbnailCache cache;
    QWidget host;
    SelectionBar* bar = nullptr;
    // Each entry is "message / action" from the confirm hook; `told` holds "message / problem"
    // from the report hook.
    QStringList asked;
    bool answer = false;
    QStringList told;

    Bar()
    {
        // Three screens in the pay flow and one in "notes", which has no application or category.
        addScreensFlow(lib, "shop/cart/pay", QStringLiteral("Shop"), QStringLiteral("Cart"),
                       {{"01.png", 10}, {"02.png", 20}, {"03.png", 30}});
        addScreensFlow(lib, "notes", std::nullopt, std::nullopt, {{"01.png", 40}});
        library = std::make_unique<FlowLibrary>(*settings, std::make_shared<SilentRecognizer>());
        index = std::make_unique<GallerySearchIndex>(*library);
        model = std::make_unique<GalleryModel>(*library, *settings, *index);
        SelectionBar::Hooks hooks;
        // `answer` starts false, so a delete click is cancelled unless a test sets it first.
        hooks.confirm = [this](const QString& message, const QString& action) {
            asked << message + " / " + action;
            return answer;
        };
        hooks.report = [this](const QString& message, const QString& problem) { told << message + " / " + problem; };
        host.resize(800, 500);
        // `host` is the parent and deletes the bar, so `bar` is only a borrowed pointer.
        bar = new SelectionBar(*model, cache, std::move(hooks), &host);
        host.show();
        // Waits for indexing so the model knows both flows before any selection is set.
        EXPECT_TRUE(waitForIndexing(*library));
    }
    void select(const QStringList& files)
    {
        QSet<ScreenID> ids;
        // Every selected id is in the pay flow.
        for (const QString& f : files)
            ids.insert({"shop/cart/pay", f});
        model->selection().setIds(ids);
    }
    // Returns -1 when the folder has no record, which keeps a missing flow apart from an empty
    // one.
    qsizetype screens(const QString& folder) { return library->meta(folder) ? library->meta(folder)->screens.size() : -1; }
};

}  // namespace

TEST(SelectionBar, ShownWithTheCountWhileScreensAreSelected)
{
    Bar b;
    EXPECT_FALSE(b.bar->isVisible());
    b.select({"01.png"});
    EXPECT_TRUE(b.bar->isVisible());
    EXPECT_EQ(b.bar->countLabel()->text(), "1 selected");
    // `bottom()` is inclusive, hence the +1: the bar's lower edge sits `bottomPadding` above the
    // host's bottom.
    EXPECT_EQ(b.bar->geometry().bottom() + 1, b.host.height() - SelectionBar::bottomPadding);
    EXPECT_EQ(b.bar->duplicateButton()->toolTip(), "Duplicate (Ctrl+D)");
    EXPECT_EQ(b.bar->deselectButton()->toolTip(), "Deselect");
    EXPECT_EQ(SelectionBar::deleteQuestion(1), "Delete 1 screen? This can't be undone.");
    EXPECT_EQ(SelectionBar::deleteQuestion(2), "Delete 2 screens? This can't be undone.");

    QTest::mouseClick(b.bar->deselectButton(), Qt::LeftButton);
    EXPECT_TRUE(b.model->selection().ids().isEmpty());
    EXPECT_FALSE(b.bar->isVisible());
    EXPECT_EQ(b.screens("shop/cart/pay"), 3);
}

TEST(SelectionBar, ActionsWorkOnTheSelection)
{
    Bar b;
    b.select({"01.png", "02.png"});
    EXPECT_EQ(b.bar->countLabel()->text(), "2 selected");

    // Deleting asks first; "Cancel" keeps everything.
    QTest::mouseClick(b.bar->deleteButton(), Qt::LeftButton);
    // One question was asked and refused, so all three screens remain.
    EXPECT_EQ(b.asked, QStringList{"Delete 2 screens? This can't be undone. / Delete"});
    EXPECT_EQ(b.screens("shop/cart/pay"), 3);

    QTest::mouseClick(b.bar->duplicateButton(), Qt::LeftButton);
    EXPECT_TRUE(b.bar->isBusy()) << "the copy runs in the background";
    ASSERT_TRUE(eventually([&] { return !b.bar->isBusy(); }));
    // Three screens plus two copies gives 5.
    EXPECT_EQ(b.screens("shop/cart/pay"), 5);
    EXPECT_EQ(b.bar->countLabel()->text(), "2 selected") << "the copies are selected";

    // The menu lists every flow; choosing one moves the selection there.
    b.bar->fillMoveMenu();
    QStringList labels;
    for (QAction* item : b.bar->moveMenu()->actions())
        labels << item->text();
    // The flow without an application or category shows a dash in place of them.
    EXPECT_EQ(labels, (QStringList{"Shop/Cart/pay", "\u2014/notes"}));
    // Item 1 is "notes": the two selected copies move there, so notes goes from 1 to 3 and pay
    // from 5 back to 3, and the selection empties.
    b.bar->moveMenu()->actions().at(1)->trigger();
    EXPECT_TRUE(b.bar->isBusy()) << "the move runs in the background";
    ASSERT_TRUE(eventually([&] { return !b.bar->isBusy(); }));
    EXPECT_EQ(b.screens("shop/cart/pay"), 3);
    EXPECT_EQ(b.screens("notes"), 3);
    EXPECT_FALSE(b.bar->isVisible());

    b.select({"01.png"});
    b.answer = true;
    QTest::mouseClick(b.bar->deleteButton(), Qt::LeftButton);
    // Checked right after the click with no wait, so the confirmed delete is finished when the
    // click returns.
    EXPECT_EQ(b.screens("shop/cart/pay"), 2);
    EXPECT_TRUE(b.told.isEmpty());
}

TEST(SelectionBar, AStoreFailureIsTold)
{
    Bar b;
    // Every file copy of the editing store throws, so the duplicate fails part-way.
    b.library->adjustEditingStore = [](FlowStore& store) {
        store.fileCopier = [](const QString&, const QString& to) {
            throw FileError(FileError::Kind::writeFailed, to, QStringLiteral("injected failure"));
        };
    };
    b.select({"01.png"});
    QTest::mouseClick(b.bar->duplicateButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !b.bar->isBusy(); }));
    ASSERT_EQ(b.told.size(), 1);
    EXPECT_TRUE(b.told.first().startsWith("The screens couldn't be duplicated. / ")) << b.told.first().toStdString();
    // The report carries more than its title, so the problem text follows the separator.
    EXPECT_GT(b.told.first().size(), 40);
    EXPECT_EQ(b.screens("shop/cart/pay"), 3);
    EXPECT_FALSE(b.bar->isVisible());
}

// A move of the selection on a disk that stays full or broken from one file step on (a sample
// of each kind, from steps spread over the whole table): what the bar tells, and under which title, is what the
// library holds once opened again on a working disk. A move that then appears is never told
// under a title saying it couldn't be made; one that doesn't is told.
TEST(SelectionBar, AMoveIsToldAsTheNextOpenFindsIt)
{
    // `k` 0 is a clean run that counts the file steps into `total`, and the later runs fail from
    // step k on. For example, with total 60 the stride is max(1, 2) | 1 = 3, so k runs 1, 4, 7 …
    // 58.
    int total = 0;
    int stride = 1;  // odd, so that both kinds of failure keep coming
    for (int k = 0; k == 0 || k <= total; k = k == 0 ? 1 : k + stride) {
        // Odd k gives ENOSPC and even k gives EIO, and the odd stride makes the two alternate.
        const int err = k % 2 ? ENOSPC : EIO;
        SCOPED_TRACE("from step " + std::to_string(k) + " of " + std::to_string(total));
        Bar b;
        b.select({"02.png"});
        b.bar->fillMoveMenu();
        std::atomic<int> steps{0};
        FileSteps::setHook([&steps, k, err](FileSteps::Step, const QString&) {
            // Once the count reaches k, every later step fails as well; with k 0 nothing fails.
            return ++steps >= k && k > 0 ? err : 0;
        });
        b.bar->moveMenu()->actions().at(1)->trigger();
        const bool ended = eventually([&] { return !b.bar->isBusy(); });
        b.library->reload();
        waitForIndexing(*b.library);
        // The hook is cleared before any assertion, so an early return cannot leave it set.
        FileSteps::setHook({});
        ASSERT_TRUE(ended);
        if (k == 0) {
            total = steps;
            ASSERT_TRUE(b.told.isEmpty());
            ASSERT_GT(total, 3);
            stride = std::max(1, total / 25) | 1;
            continue;
        }
        // A separate settings and library opened on the same root show what the next start would
        // find on disk.
        TestSettings again(b.lib.root());
        FlowLibrary reopened(*again, std::make_shared<SilentRecognizer>());
        waitForIndexing(reopened);
        const auto count = [&](const QString& folder) {
            const std::optional<FlowMeta> meta = reopened.meta(folder);
            return meta ? meta->screens.size() : size_t(0);
        };
        // Notes starts with one screen, so 2 means the selected screen arrived.
        const bool moved = count("notes") == 2;
        EXPECT_EQ(count("shop/cart/pay"), moved ? 2u : 3u);
        if (moved) {
            for (const QString& told : b.told)
                EXPECT_FALSE(told.section(" / ", 0, 0).contains("couldn't")) << told.toStdString();
        } else {
            ASSERT_EQ(b.told.size(), 1) << "a move that didn't happen is told";
            EXPECT_TRUE(b.told.front().startsWith("The screens couldn't be moved. / ")) << b.told.front().toStdString();
        }
        // Stops at the first failing step so one fault is not repeated for every k.
        if (::testing::Test::HasFailure())
            return;
    }
}
