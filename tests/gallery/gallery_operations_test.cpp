/*
 * Tests the gallery's file operations on a temporary flow library. The BandOperations fixture lays
 * out two flows under one Shop/Checkout parent: pay with three screens and other with one. It
 * loads a FlowLibrary over them and shares one thumbnail cache and one selection with
 * GalleryOperations. Each test checks the disk, the library's summaries, the selection and the
 * cache after a delete or rename. Every operation returns an empty optional on success and a
 * message on failure. A table test at the end drives GallerySelection::follow directly with rename
 * and removal edits.
 */
#include "app/shell_fixture.h"
#include "gallery/gallery_operations.h"
#include "gallery/gallery_selection.h"
#include "library/flow_busy_error.h"
#include "library/library_harness.h"
#include "redaction/redact_shape.h"
#include "redaction/redact_style.h"
#include "storage/thumbnail_cache.h"
#include "support/future_wait.h"
#include "support/test_clips.h"

#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// SetUp gives this flow three screens (01–03.png) and kOther one, so deleting here renumbers later
// screens while deleting in kOther empties the flow.
const QString kPay = QStringLiteral("shop/checkout/pay");
const QString kOther = QStringLiteral("shop/checkout/other");

struct BandOperations : ::testing::Test {
    TempLibrary lib;
    TestSettings settings{lib.root()};
    std::unique_ptr<FlowLibrary> library;
    ThumbnailCache cache;
    // The callback runs only when the selection refuses a screen; no test in this fixture toggles
    // across flows, so it does nothing.
    GallerySelection selection{[] {}};

    void SetUp() override
    {
        lib.addFlow(kPay, "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 3);
        lib.addFlow(kOther, "Other", QStringLiteral("Shop"), QStringLiteral("Checkout"), 1);
        // Built after both flows exist, so the library's first load already lists them; it is a
        // pointer so this order can be kept in SetUp.
        library = std::make_unique<FlowLibrary>(*settings, std::make_shared<SilentRecognizer>());
    }
    // Gives the key under which the cache stores a screen's picture, so tests insert and look up
    // under the same key the operations compute.
    QString path(const QString& folder, const QString& file) const { return library->imageURL(folder, file); }
    // The width tags which screen a picture was made for: the one made for 03.png is 3 pixels
    // wide, so after renames the width shows where each picture ended up.
    static QImage picture(int width)
    {
        QImage image(width, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }
    // Reads meta.json through the store rather than the library, so it reports what was written to
    // disk, in screen order.
    std::vector<QString> files(const QString& folder) const
    {
        std::vector<QString> out;
        for (const ScreenRef& screen : lib.store().readMeta(folder).screens)
            out.push_back(screen.filename);
        return out;
    }
    // Asks the library's summaries, so a true result also shows the library reloaded after the
    // change.
    bool listed(const QString& folder) const
    {
        for (const FlowSummary& flow : library->summaries()) {
            if (flow.folderName == folder)
                return true;
        }
        return false;
    }
};

}  // namespace

// Deleting a screen renumbers the ones after it: the selection and the cached pictures must
// move with them, or the next batch action would reach the screen that took the old name.
TEST_F(BandOperations, DeletingAScreenMovesSelectionAndPicturesAlongTheRenames)
{
    // Pictures of width 1, 2 and 3 go under 01, 02 and 03.png.
    for (int i = 1; i <= 3; ++i)
        cache.insert(picture(i), path(kPay, QStringLiteral("0%1.png").arg(i)));
    selection.setIds({ScreenID{kPay, "02.png"}, ScreenID{kPay, "03.png"}});

    // Removing 02 renames 03 to 02: the selected 02 is dropped and the selected 03 becomes 02, and
    // the 3-pixel picture moves from 03 to 02.
    EXPECT_EQ(GalleryOperations::deleteScreen(*library, cache, selection, kPay, "02.png"), std::nullopt);

    EXPECT_EQ(files(kPay), (std::vector<QString>{"01.png", "02.png"}));
    EXPECT_EQ(selection.ids(), (QSet<ScreenID>{ScreenID{kPay, "02.png"}})) << "the old 03 is now 02";
    EXPECT_EQ(cache.image(path(kPay, "02.png")).width(), 3) << "the picture followed its screen";
    EXPECT_TRUE(cache.image(path(kPay, "03.png")).isNull());
    EXPECT_EQ(library->summaries().size(), 2u);
    for (const FlowSummary& flow : library->summaries()) {
        if (flow.folderName == kPay) {
            EXPECT_EQ(flow.screenCount, 2) << "the library reloaded";
        }
    }
}

// With its only screen gone, the flow loses its meta.json, leaves the summaries and leaves the
// selection.
TEST_F(BandOperations, DeletingTheLastScreenRemovesTheFlow)
{
    selection.setIds({ScreenID{kOther, "01.png"}});
    EXPECT_EQ(GalleryOperations::deleteScreen(*library, cache, selection, kOther, "01.png"), std::nullopt);
    EXPECT_FALSE(listed(kOther));
    EXPECT_FALSE(lib.exists(kOther + "/meta.json"));
    EXPECT_TRUE(selection.ids().isEmpty());
}

TEST_F(BandOperations, RenamingAndDeletingAFlowCarryTheSelectionAlong)
{
    selection.setIds({ScreenID{kPay, "01.png"}, ScreenID{kPay, "03.png"}});
    // The typed name "Pay now" becomes the folder pay-now under the same parent; selected screens
    // keep their filenames and take the new folder.
    EXPECT_EQ(GalleryOperations::renameFolder(*library, selection, kPay, "Pay now"), std::nullopt);
    const QString renamed = QStringLiteral("shop/checkout/pay-now");
    ASSERT_TRUE(listed(renamed));
    EXPECT_EQ(selection.ids(), (QSet<ScreenID>{ScreenID{renamed, "01.png"}, ScreenID{renamed, "03.png"}}));

    EXPECT_EQ(GalleryOperations::deleteFlow(*library, selection, renamed), std::nullopt);
    EXPECT_FALSE(listed(renamed));
    EXPECT_TRUE(selection.ids().isEmpty());
}

TEST_F(BandOperations, NamesAreStoredAsTypedAndAnEmptyScreenNameIsRemoved)
{
    // A blank name is stored as given and does not move the folder, which still holds its
    // meta.json under kPay.
    EXPECT_EQ(GalleryOperations::setFlowName(*library, kPay, " "), std::nullopt);
    EXPECT_EQ(lib.store().readMeta(kPay).name, " ");
    EXPECT_TRUE(lib.exists(kPay + "/meta.json")) << "the folder keeps its name until Return";

    EXPECT_EQ(GalleryOperations::renameScreen(*library, kPay, "02.png", "Card form"), std::nullopt);
    EXPECT_EQ(lib.store().readMeta(kPay).screens[1].name, QStringLiteral("Card form"));
    // An empty screen name clears the stored name instead of saving an empty string.
    EXPECT_EQ(GalleryOperations::renameScreen(*library, kPay, "02.png", ""), std::nullopt);
    EXPECT_FALSE(lib.store().readMeta(kPay).screens[1].name.has_value());

    // Unlike renameScreen on a missing screen below, a missing flow record is not reported as an
    // error.
    EXPECT_EQ(GalleryOperations::setFlowName(*library, "shop/checkout/missing", "X"), std::nullopt)
        << "no record: nothing happens";
}

// Each case aims at a path outside the library or a screen that does not exist and must return a
// non-empty message, leaving selection and files as they were.
TEST_F(BandOperations, FailuresAreReportedNotPassedOver)
{
    const QString outside = QStringLiteral("../outside");
    selection.setIds({ScreenID{kPay, "01.png"}});
    const std::pair<const char*, std::function<std::optional<QString>()>> cases[] = {
        {"rename folder", [&] { return GalleryOperations::renameFolder(*library, selection, outside, "X"); }},
        {"delete flow", [&] { return GalleryOperations::deleteFlow(*library, selection, outside); }},
        {"delete screen", [&] { return GalleryOperations::deleteScreen(*library, cache, selection, outside, "01.png"); }},
        {"missing screen", [&] { return GalleryOperations::renameScreen(*library, kPay, "09.png", "X"); }},
    };
    for (const auto& [what, operation] : cases) {
        SCOPED_TRACE(what);
        const std::optional<QString> problem = operation();
        ASSERT_TRUE(problem.has_value());
        EXPECT_FALSE(problem->isEmpty());
    }
    EXPECT_EQ(selection.ids(), (QSet<ScreenID>{ScreenID{kPay, "01.png"}})) << "nothing changed, nothing followed";
    EXPECT_EQ(files(kPay).size(), 3u);
}

// While a clip bake runs, the flow's files must stay where they are; the user is told why.
TEST_F(BandOperations, AClipBeingSavedIsNamedAsTheReason)
{
    FlowMeta meta = lib.store().readMeta(kPay);
    meta.screens[1].filename = QStringLiteral("02.mov");
    QFile::remove(lib.path(kPay + "/02.png"));
    writeClip(lib.path(kPay + "/02.mov"), QSize(160, 120), 90, 30, false);
    lib.store().writeMeta(meta, kPay);
    library->reload();
    QFuture<bool> saving = library->saveVideoEdits(kPay, "02.mov", {RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 1, 0.1}}}, RedactStyle{});
    // The save must still be running here, or the busy checks below would pass against an idle
    // flow.
    ASSERT_TRUE(library->isSavingClip(kPay));

    // The expected text is built the same way, so every operation must return exactly this
    // message.
    const QString busy = FlowBusyError(FlowBusyError::Kind::clipBeingSaved, kPay).text();
    // Deleting 01.png, not the clip being saved, is refused too: the whole flow is locked.
    EXPECT_EQ(GalleryOperations::deleteScreen(*library, cache, selection, kPay, "01.png"), busy);
    EXPECT_EQ(GalleryOperations::renameFolder(*library, selection, kPay, "Elsewhere"), busy);
    EXPECT_EQ(GalleryOperations::deleteFlow(*library, selection, kPay), busy);
    EXPECT_EQ(files(kPay).size(), 3u);
    // The save must also finish and succeed, so the refusals above did not disturb it.
    EXPECT_TRUE(awaitResult(saving, 60000));
}

TEST(GallerySelection, FollowsRenamesAndDropsRemovals)
{
    const QString root = QStringLiteral("/lib");
    // Builds the absolute paths the edits carry, so follow must strip this root to recover folder
    // and file.
    const auto p = [&](const QString& folder, const QString& file) { return root + "/" + folder + "/" + file; };
    struct Case {
        const char* what;
        QSet<ScreenID> before;
        // The first list holds from→to renames and the second holds removed paths, as the cases
        // below use them.
        ThumbEdits edits;
        QSet<ScreenID> after;
    };
    const ScreenID a1{"a", "01.png"}, a2{"a", "02.png"}, a3{"a", "03.png"}, b5{"b", "05.png"}, b6{"b", "06.png"};
    // Renames apply all at once: a swap keeps {a1, a2}, and in the chain a3 becomes a2 without
    // going on to a1. When only part of a selection moves to another flow, the moved screen is
    // dropped and the rest stays.
    const std::vector<Case> cases = {
        {"removed screens go", {a1, a2}, {{}, {p("a", "02.png")}}, {a1}},
        {"renames are simultaneous", {a1, a2},
         {{{p("a", "01.png"), p("a", "02.png")}, {p("a", "02.png"), p("a", "01.png")}}, {}}, {a1, a2}},
        {"a chain", {a3}, {{{p("a", "02.png"), p("a", "01.png")}, {p("a", "03.png"), p("a", "02.png")}}, {}}, {a2}},
        {"moved together", {a1, a2},
         {{{p("a", "01.png"), p("b", "05.png")}, {p("a", "02.png"), p("b", "06.png")}}, {}}, {b5, b6}},
        {"a part moved away leaves the rest", {a1, a3}, {{{p("a", "01.png"), p("b", "05.png")}}, {}}, {a3}},
        {"untouched screens stay", {a3}, {{}, {p("b", "05.png")}}, {a3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GallerySelection selection([] {});
        selection.setIds(c.before);
        selection.follow(c.edits, root);
        EXPECT_EQ(selection.ids(), c.after);
    }
}
