/*
 * Tests pure helpers for revealing a flow band. These cover the gaps a band gets from its place in
 * its category section, the frame predicted once those gaps change, and the scroll anchor that
 * keeps the band's top in view. CategoryRename's handling of a typed draft is tested as well.
 */
#include "gallery/category_rename.h"
#include "gallery/gallery_reveal.h"

#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Flows carry only a folder name, which is all the gap lookup compares.
CategoryGroup group(const QString& name, const QStringList& folders)
{
    CategoryGroup g{name, {}};
    for (const QString& folder : folders) {
        FlowSummary flow;
        flow.folderName = folder;
        g.flows.push_back(flow);
    }
    return g;
}

}  // namespace

// A band gets a top gap of 32 unless it is first in its section, and a bottom gap of 32 only if it
// is last; a1, alone in A, gets {0, 32}, and an unknown folder gets none.
TEST(GalleryReveal, GapsFollowTheBandsPlaceInItsSection)
{
    const std::vector<CategoryGroup> groups{group("A", {"a1"}), group("B", {"b1", "b2", "b3"})};
    struct Case {
        QString folder;
        BandGaps gaps;
    };
    for (const Case& c : std::vector<Case>{{"a1", {0, 32}}, {"b1", {0, 0}}, {"b2", {32, 0}}, {"b3", {32, 32}},
                                           {"missing", {0, 0}}}) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(GalleryReveal::categoryGaps(c.folder, groups), c.gaps);
    }
    EXPECT_EQ(GalleryReveal::categoryGaps("a1", {}), (BandGaps{0, 0})) << "no application selected";
}

TEST(GalleryReveal, PredictedFrameKeepsTheContentAndChangesThePaddings)
{
    // The first case adds 32 above, so the top moves from 100 to 68 and the height grows to 332.
    // The second removes 32 below, so the height drops to 268 and the top stays at 100.
    const QRectF frame(0, 100, 800, 300);
    // First of its section while searching, with flows before it once the search is lifted.
    EXPECT_EQ(GalleryReveal::predictedFrame(frame, {0, 32}, {32, 32}), QRectF(0, 68, 800, 332));
    // Last of its section while searching, no longer once lifted.
    EXPECT_EQ(GalleryReveal::predictedFrame(frame, {32, 32}, {32, 0}), QRectF(0, 100, 800, 268));
    // Without a laid-out frame there is nothing to predict.
    EXPECT_FALSE(GalleryReveal::predictedFrame(std::nullopt, {0, 0}, {32, 32}));
}

TEST(GalleryReveal, AnchorKeepsTheBandsTopOnScreen)
{
    struct Case {
        const char* what;
        std::optional<QRectF> predicted;
        double y;
    };
    // The x anchor is always 0.5. The y value is held between 0 and 1: 500 / (600 − 300) would be
    // about 1.67 and becomes 1, and a band taller than the view gets 0.
    const std::vector<Case> cases = {
        {"in the middle", QRectF(0, 150, 800, 300), 0.5},  // 150 / (600 - 300)
        {"above the view", QRectF(0, -40, 800, 300), 0},
        {"below the view", QRectF(0, 500, 800, 300), 1},
        {"taller than the view", QRectF(0, 10, 800, 700), 0},
        {"never laid out", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GalleryReveal::anchor(c.predicted, 600), QPointF(0.5, c.y));
    }
}

// The draft is trimmed, newlines included. A blank result or one equal to the current name gives
// nothing, but a change of case alone counts as a new name.
TEST(CategoryRename, TrimsAndRefusesBlankOrUnchangedNames)
{
    struct Case {
        QString draft;
        std::optional<QString> result;
    };
    const std::vector<Case> cases = {
        {"   ", std::nullopt},       {"", std::nullopt},
        {"Checkout", std::nullopt},  {"  Payments \n", QStringLiteral("Payments")},
        {"checkout", QStringLiteral("checkout")},  // only the case differs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draft.toStdString());
        EXPECT_EQ(CategoryRename::submitted("Checkout", c.draft), c.result);
    }
}
