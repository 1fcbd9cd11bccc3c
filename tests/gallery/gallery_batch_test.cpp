#include "app/shell_fixture.h"
#include "gallery/gallery_batch.h"
#include "gallery/gallery_move_target.h"
#include "gallery/gallery_selection.h"
#include "gallery/screen_drop.h"
#include "library/flow_library.h"
#include "library/library_harness.h"
#include "platform/file_error.h"
#include "storage/app_settings.h"
#include "storage/thumbnail_cache.h"
#include "storage/thumbnail_store.h"
#include "support/future_wait.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QThread>
#include <atomic>
#include <memory>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// Shop/Cart/pay with three stills, Shop/Cart/review with one, and an uncategorised flow.
struct Batch {
    TempLibrary lib;
    TestSettings settings{lib.root()};
    std::unique_ptr<FlowLibrary> library;
    ThumbnailCache cache;
    GallerySelection selection;

    Batch()
    {
        addScreensFlow(lib, "shop/cart/pay", QStringLiteral("Shop"), QStringLiteral("Cart"),
                       {{"01.png", 10}, {"02.png", 20}, {"03.png", 30}});
        addScreensFlow(lib, "shop/cart/review", QStringLiteral("Shop"), QStringLiteral("Cart"), {{"01.png", 40}});
        library = std::make_unique<FlowLibrary>(*settings, std::make_shared<SilentRecognizer>());
        EXPECT_TRUE(waitForIndexing(*library));
    }
    QString path(const QString& folder, const QString& file) const { return lib.path(folder + "/" + file); }
    // Each screen's file name with the width of its picture, which tells the screens apart.
    QStringList screens(const QString& folder)
    {
        QStringList out;
        const std::optional<FlowMeta> meta = library->meta(folder);
        if (!meta)
            return {"(gone)"};
        for (const ScreenRef& s : meta->screens)
            out << s.filename + ":" + QString::number(QImage(path(folder, s.filename)).width());
        return out;
    }
    void select(const QString& folder, const QStringList& files)
    {
        QSet<ScreenID> ids;
        for (const QString& f : files)
            ids.insert({folder, f});
        selection.setIds(ids);
    }
    // Puts a marked picture in the memory cache for a screen and makes its sidecar.
    void cacheThumbnail(const QString& folder, const QString& file)
    {
        QImage marker(3, 3, QImage::Format_RGB32);
        marker.fill(Qt::red);
        cache.insert(marker, path(folder, file));
        ASSERT_FALSE(ThumbnailStore::makeThumbnail(path(folder, file)).isNull());
    }
};

}  // namespace

TEST(GalleryMoveTarget, LabelsSortedIgnoringCaseStably)
{
    auto flow = [](QString folder, std::optional<QString> app, std::optional<QString> category, QString name) {
        FlowSummary s;
        s.folderName = folder;
        s.application = app;
        s.categoryL1 = category;
        s.name = name;
        return s;
    };
    const auto targets = GalleryMoveTarget::make({
        flow("f1", "Shop", "Cart", "pay"),
        flow("f2", std::nullopt, std::nullopt, "Notes"),
        flow("f3", "Shop", std::nullopt, "Home"),
        flow("f4", "shop", "cart", "PAY"),
        flow("f5", "Bank", "Home", "Login"),
    });
    const std::vector<GalleryMoveTarget> expected = {
        {"f5", "Bank/Home/Login"}, {"f1", "Shop/Cart/pay"}, {"f4", "shop/cart/PAY"},
        {"f3", "Shop/Home"},       {"f2", "\u2014/Notes"},
    };
    EXPECT_EQ(targets, expected);
}

TEST(GalleryBatch, MoveAppendsWithOriginalsAndRemovesTheEmptiedFlow)
{
    Batch b;
    const QString pay = "shop/cart/pay", review = "shop/cart/review";
    ASSERT_TRUE(b.library->saveEdits(pay, "02.png", {RedactShape{QUuid::createUuid(), RedactShape::Kind::rect,
                                                                 NormRect{0.1, 0.1, 0.5, 0.5}}},
                                     AppSettings::defaultRedactLight(), {}));
    b.cacheThumbnail(pay, "02.png");
    // Text the recogniser of this library would never give back.
    TextLine line{QStringLiteral("Card number"), NormRect{0.1, 0.1, 0.5, 0.1}, std::map<QString, QString>{{"es", "Número"}}};
    ASSERT_TRUE(b.library->saveTextLines({*FileIdentity::of(b.path(pay, "03.png")), {line}}, pay, "03.png"));

    // Choosing the flow the selection is in moves nothing.
    b.select(pay, {"02.png"});
    EXPECT_FALSE(GalleryBatch::moveSelection(*b.library, b.cache, b.selection, pay));
    EXPECT_TRUE(b.selection.ids().isEmpty());
    EXPECT_EQ(b.screens(pay), (QStringList{"01.png:10", "02.png:20", "03.png:30"}));

    b.select(pay, {"03.png", "02.png"});
    EXPECT_FALSE(GalleryBatch::moveSelection(*b.library, b.cache, b.selection, review));
    EXPECT_TRUE(b.selection.ids().isEmpty());
    EXPECT_EQ(b.screens(pay), (QStringList{"01.png:10"}));
    EXPECT_EQ(b.screens(review), (QStringList{"01.png:40", "02.png:20", "03.png:30"}));
    EXPECT_TRUE(b.library->hasOriginal(review, "02.png")) << "the kept original follows its screen";
    EXPECT_TRUE(b.cache.image(b.path(pay, "02.png")).isNull()) << "a moved screen's picture goes with its old path";
    ASSERT_TRUE(b.library->textLines(review, "03.png"));
    EXPECT_EQ(b.library->textLines(review, "03.png")->lines, std::vector<TextLine>{line})
        << "its text and translations too";
    ASSERT_TRUE(waitForIndexing(*b.library));
    const LibraryOcrIndex& index = b.library->ocrIndex();
    ASSERT_TRUE(index.count(review) && index.at(review).count("03.png"));
    EXPECT_EQ(index.at(review).at("03.png"), QStringLiteral("card number"));

    // Moving the last screen out removes the flow.
    b.select(pay, {"01.png"});
    EXPECT_FALSE(GalleryBatch::moveSelection(*b.library, b.cache, b.selection, review));
    EXPECT_EQ(b.screens(pay), QStringList{"(gone)"});
    EXPECT_EQ(b.library->summaries().size(), 1u);
}

TEST(GalleryBatch, DeleteAndDuplicate)
{
    Batch b;
    const QString pay = "shop/cart/pay";
    b.cacheThumbnail(pay, "01.png");
    b.select(pay, {"01.png", "03.png"});
    EXPECT_FALSE(GalleryBatch::duplicateSelection(*b.library, b.cache, b.selection));
    EXPECT_EQ(b.screens(pay), (QStringList{"01.png:10", "02.png:20", "03.png:30", "04.png:10", "05.png:30"}));
    EXPECT_EQ(b.selection.ids(), (QSet<ScreenID>{{pay, "04.png"}, {pay, "05.png"}})) << "the copies, not the originals";

    b.select(pay, {"01.png", "02.png"});
    EXPECT_FALSE(GalleryBatch::deleteSelection(*b.library, b.cache, b.selection));
    EXPECT_TRUE(b.selection.ids().isEmpty());
    EXPECT_EQ(b.screens(pay).size(), 3);
    EXPECT_FALSE(b.screens(pay).contains("01.png:10") && b.screens(pay).contains("02.png:20"));

    // Nothing selected: nothing happens.
    EXPECT_FALSE(GalleryBatch::duplicateSelection(*b.library, b.cache, b.selection));
    EXPECT_TRUE(b.selection.ids().isEmpty());
}

TEST(GalleryBatch, AFailingStoreStepIsToldAndLosesNoScreen)
{
    Batch b;
    const QString pay = "shop/cart/pay", review = "shop/cart/review";
    b.cacheThumbnail(pay, "02.png");
    b.cacheThumbnail(review, "01.png");
    const QString paySidecar = ThumbnailStore::sidecarPath(b.path(pay, "02.png"));
    ASSERT_TRUE(QFile::exists(paySidecar));
    // The second file the store moves fails.
    auto moves = std::make_shared<int>(0);
    b.library->adjustEditingStore = [moves](FlowStore& store) {
        store.fileMover = [moves, move = FlowStore::defaultFileMover()](const QString& from, const QString& to) {
            if (++*moves == 2)
                throw FileError(FileError::Kind::writeFailed, to, QStringLiteral("injected failure"));
            move(from, to);
        };
        store.fileCopier = [](const QString&, const QString& to) {
            throw FileError(FileError::Kind::writeFailed, to, QStringLiteral("injected failure"));
        };
    };

    const QStringList payBefore = b.screens(pay), reviewBefore = b.screens(review);
    b.select(pay, {"02.png", "03.png"});
    const std::optional<QString> failure = GalleryBatch::moveSelection(*b.library, b.cache, b.selection, review);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_EQ(b.screens(pay), payBefore);
    EXPECT_EQ(b.screens(review), reviewBefore);
    EXPECT_TRUE(b.selection.ids().isEmpty());
    // The pictures of both flows are dropped, not moved along a move that never happened.
    EXPECT_TRUE(b.cache.image(b.path(pay, "02.png")).isNull());
    EXPECT_TRUE(b.cache.image(b.path(review, "01.png")).isNull());
    EXPECT_FALSE(QFile::exists(paySidecar));

    b.select(pay, {"01.png"});
    EXPECT_TRUE(GalleryBatch::duplicateSelection(*b.library, b.cache, b.selection));
    EXPECT_TRUE(b.selection.ids().isEmpty());
    EXPECT_EQ(b.screens(pay), payBefore);
}

TEST(GalleryBatch, DropReordersInItsFlowAndMovesIntoAnother)
{
    Batch b;
    const QString pay = "shop/cart/pay", review = "shop/cart/review";
    const auto drag = [&](const QString& folder, const QString& grabbed, const QStringList& selected) {
        b.select(folder, selected);
        b.selection.setDrag({folder, grabbed}, ScreenDrop::carried({folder, grabbed}, b.selection.ids()));
    };

    // 02 onto the left half of 03 (zone 2): one carried screen before the zone, so it stays.
    drag(pay, "02.png", {});
    EXPECT_FALSE(awaitResult(GalleryBatch::drop(*b.library, b.cache, b.selection, pay, 2)));
    EXPECT_EQ(b.screens(pay), (QStringList{"01.png:10", "02.png:20", "03.png:30"}));
    EXPECT_FALSE(b.selection.dragged());

    // With 01 and 03 selected, dragging 03 to the front carries both, in flow order.
    b.cacheThumbnail(pay, "01.png");
    drag(pay, "03.png", {"01.png", "03.png"});
    EXPECT_FALSE(awaitResult(GalleryBatch::drop(*b.library, b.cache, b.selection, pay, 0)));
    EXPECT_EQ(b.screens(pay), (QStringList{"01.png:10", "02.png:30", "03.png:20"}));
    EXPECT_TRUE(b.selection.ids().isEmpty());
    EXPECT_TRUE(b.selection.draggedIDs().isEmpty());
    EXPECT_FALSE(b.cache.image(b.path(pay, "01.png")).isNull()) << "the picture of the screen that stayed at 01";

    // Into another flow at its front; the selected screen not grabbed stays behind.
    drag(pay, "02.png", {"01.png"});
    EXPECT_FALSE(awaitResult(GalleryBatch::drop(*b.library, b.cache, b.selection, review, 0)));
    EXPECT_EQ(b.screens(pay), (QStringList{"01.png:10", "02.png:20"}));
    EXPECT_EQ(b.screens(review), (QStringList{"01.png:30", "02.png:40"}));

    // Emptying a flow removes it.
    drag(pay, "01.png", {"01.png", "02.png"});
    EXPECT_FALSE(awaitResult(GalleryBatch::drop(*b.library, b.cache, b.selection, review, 99)));
    EXPECT_EQ(b.screens(pay), QStringList{"(gone)"});
    EXPECT_EQ(b.screens(review), (QStringList{"01.png:30", "02.png:40", "03.png:10", "04.png:20"}));
}

// A drop in its own flow held for the flow's work is taken on the order shown, then applied
// to the flow as it is: the carried screens and the one they went before are named as the work
// left them, a carried screen gone is left out, and without the one they went before they go
// last.
TEST(GalleryBatch, AHeldReorderIsAppliedToTheFlowAsItIsNow)
{
    const QString pay = "shop/cart/pay";
    const std::optional<ScreenID> gone;
    struct Case {
        const char* name;
        QString grabbed;
        QStringList selected;
        int zone;
        std::vector<std::optional<ScreenID>> now;  // the carried screens, then the one they went before
        QStringList after;
    };
    const Case cases[] = {
        {"as shown", "03.png", {}, 0, {ScreenID{pay, "03.png"}, ScreenID{pay, "01.png"}},
         {"01.png:30", "02.png:10", "03.png:20"}},
        {"under the names the work gave them", "02.png", {}, 0, {ScreenID{pay, "03.png"}, ScreenID{pay, "02.png"}},
         {"01.png:10", "02.png:30", "03.png:20"}},
        {"a carried screen gone", "03.png", {"02.png", "03.png"}, 0,
         {gone, ScreenID{pay, "03.png"}, ScreenID{pay, "01.png"}}, {"01.png:30", "02.png:10", "03.png:20"}},
        {"the screen they went before gone", "01.png", {}, 2, {ScreenID{pay, "01.png"}, gone},
         {"01.png:20", "02.png:30", "03.png:10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Batch b;
        b.select(pay, c.selected);
        b.selection.setDrag({pay, c.grabbed}, ScreenDrop::carried({pay, c.grabbed}, b.selection.ids()));
        const std::optional<GalleryBatch::Reordering> held =
            GalleryBatch::reordering(b.selection, {"01.png", "02.png", "03.png"}, pay, c.zone);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->screens.size(), c.now.size());
        EXPECT_FALSE(b.selection.dragged()) << "the drag ends at the drop";
        EXPECT_TRUE(b.selection.ids().isEmpty());
        EXPECT_EQ(GalleryBatch::reorder(*b.library, b.cache, pay, *held, c.now), std::nullopt);
        EXPECT_EQ(b.screens(pay), c.after);
    }

    // Dropped where it was: nothing is held.
    Batch b;
    b.selection.setDrag({pay, "02.png"}, ScreenDrop::carried({pay, "02.png"}, {}));
    EXPECT_FALSE(GalleryBatch::reordering(b.selection, {"01.png", "02.png", "03.png"}, pay, 2));
}

TEST(GalleryBatch, ADropWithoutALibraryDragOrItsScreensChangesNothing)
{
    Batch b;
    const QString pay = "shop/cart/pay", review = "shop/cart/review";
    const QByteArray payRecord = b.lib.readFile(pay + "/meta.json");
    b.select(pay, {"01.png"});

    // Text dropped from another program: no drag under way.
    EXPECT_FALSE(awaitResult(GalleryBatch::drop(*b.library, b.cache, b.selection, review, 0)));
    EXPECT_EQ(b.selection.ids().size(), 1) << "nothing reached the store, so the selection stays";

    // The dragged screen was deleted meanwhile.
    b.selection.setDrag({pay, "07.png"}, {{pay, "07.png"}});
    EXPECT_FALSE(awaitResult(GalleryBatch::drop(*b.library, b.cache, b.selection, pay, 0)));
    EXPECT_FALSE(b.selection.dragged());
    EXPECT_EQ(b.lib.readFile(pay + "/meta.json"), payRecord);
    EXPECT_EQ(b.screens(review), (QStringList{"01.png:40"}));
}

TEST(GalleryBatch, AFailedDropIsToldAndLosesNoScreen)
{
    Batch b;
    const QString pay = "shop/cart/pay";
    b.library->adjustEditingStore = [](FlowStore& store) {
        store.recordWriter = [](const QByteArray&, const QString& to) {
            throw FileError(FileError::Kind::writeFailed, to, QStringLiteral("injected failure"));
        };
    };
    b.selection.setDrag({pay, "03.png"}, {{pay, "03.png"}});
    const std::optional<QString> failure = awaitResult(GalleryBatch::drop(*b.library, b.cache, b.selection, pay, 0));
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_EQ(b.screens(pay), (QStringList{"01.png:10", "02.png:20", "03.png:30"}));
    EXPECT_FALSE(b.selection.dragged());
}

// By the time the library tells anyone of a background duplicate, the stored thumbnails sit
// with their renumbered files: a window making thumbnails of the new names at once must not
// have them moved onto other screens afterwards.
TEST(GalleryBatch, ADuplicatesStoredThumbnailsMoveBeforeAnyoneHears)
{
    Batch b;
    const QString pay = "shop/cart/pay";
    for (const char* file : {"01.png", "02.png", "03.png"})
        b.cacheThumbnail(pay, file);
    const auto sidecarWidth = [&](const char* file) { return QImage(ThumbnailStore::sidecarPath(b.path(pay, file))).width(); };
    QStringList heard;
    QObject::connect(b.library.get(), &FlowLibrary::flowSummaryChanged, [&](const QString& folder) {
        if (folder == pay)
            heard << QStringLiteral("%1 %2 %3").arg(sidecarWidth("02.png")).arg(sidecarWidth("03.png")).arg(sidecarWidth("04.png"));
    });
    b.select(pay, {"01.png"});
    ScreenFilesWork<FlowStore::DuplicatedScreens> work = b.library->duplicateScreensInBackground(pay, {"01.png"});
    ASSERT_TRUE(eventually([&] { return work.done.isFinished(); }));
    EXPECT_EQ(GalleryBatch::duplicated(*b.library, b.cache, b.selection, pay, work.done), std::nullopt);
    EXPECT_EQ(b.screens(pay), (QStringList{"01.png:10", "02.png:10", "03.png:20", "04.png:30"}));
    // The copy has no thumbnail yet; B's and C's went along with their files.
    EXPECT_EQ(heard, QStringList{"0 20 30"});
    EXPECT_EQ(sidecarWidth("03.png"), 20);
    EXPECT_EQ(sidecarWidth("04.png"), 30);
}

// A duplicate runs off the main thread, telling its progress; the copies become the selection.
// Cancelled part way through a large clip, it leaves the flow exactly as it was.
TEST(GalleryBatch, ABackgroundDuplicateReportsProgressAndCancelledLeavesNothing)
{
    Batch b;
    const QString folder = QStringLiteral("shop/cart/review");
    QByteArray clip(24 << 20, 'c');
    b.lib.writeFile(folder + "/02.mov", clip);
    b.lib.writeFile(folder + "/" + FlowStore::originalFilename("02.mov"), clip);
    // The copy waits between the clip and its original until the cancel is asked, so the cancel
    // lands part way however fast the disk is.
    auto cancelAsked = std::make_shared<std::atomic<bool>>(false);
    b.library->adjustEditingStore = [cancelAsked](FlowStore& store) {
        store.fileCopier = [copy = store.fileCopier, cancelAsked](const QString& from, const QString& to) {
            copy(from, to);
            for (int i = 0; i < 1000 && !cancelAsked->load(); ++i)
                QThread::msleep(10);
        };
    };
    FlowMeta meta = *b.library->meta(folder);
    ScreenRef ref;
    ref.filename = QStringLiteral("02.mov");
    meta.screens.push_back(ref);
    b.lib.store().writeMeta(meta, folder);
    const QStringList filesBefore = QDir(b.lib.path(folder)).entryList(QDir::Files | QDir::Hidden);
    const QByteArray recordBefore = b.lib.readFile(folder + "/meta.json");

    b.select(folder, {"02.mov"});
    ScreenFilesWork<FlowStore::DuplicatedScreens> work = b.library->duplicateScreensInBackground(folder, {"02.mov"});
    QFutureWatcher<FlowStore::DuplicatedScreens> watcher;
    int progress = 0;
    QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, [&](int value) {
        progress = value;
        if (value > 0 && value < 1000) {
            work.cancel();
            cancelAsked->store(true);
        }
    });
    watcher.setFuture(work.done);
    ASSERT_TRUE(eventually([&] { return work.done.isFinished(); }));
    EXPECT_GT(progress, 0);
    EXPECT_LT(progress, 1000);
    EXPECT_TRUE(GalleryBatch::stopped(work.done));
    EXPECT_EQ(GalleryBatch::duplicated(*b.library, b.cache, b.selection, folder, work.done), std::nullopt);
    EXPECT_EQ(b.selection.ids(), (QSet<ScreenID>{{folder, "02.mov"}})) << "a cancel keeps the selection";
    EXPECT_EQ(QDir(b.lib.path(folder)).entryList(QDir::Files | QDir::Hidden), filesBefore);
    EXPECT_EQ(b.lib.readFile(folder + "/meta.json"), recordBefore);

    // Left to finish, the copy is selected.
    work = b.library->duplicateScreensInBackground(folder, {"02.mov"});
    ASSERT_TRUE(eventually([&] { return work.done.isFinished(); }));
    EXPECT_EQ(GalleryBatch::duplicated(*b.library, b.cache, b.selection, folder, work.done), std::nullopt);
    EXPECT_EQ(b.selection.ids(), (QSet<ScreenID>{{folder, "03.mov"}}));
    EXPECT_EQ(b.lib.readFile(folder + "/03.mov").size(), clip.size());
    EXPECT_EQ(b.library->meta(folder)->screens.size(), 3u);
}
