/*
 * Checks how a view point finds what lies under it. Zones are found by their own shape, later
 * zones above earlier ones, and clone patches above every zone. Resize handles are taken in a
 * fixed order within a reach. The file also covers how a click changes the selection and the
 * distance at which a press becomes a drag.
 */
#include "editor/editor_hit_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zembra;
namespace H = zembra::EditorHitTest;

namespace {

RedactShape zone(RedactShape::Kind kind, NormRect rect)
{
    RedactShape s;
    s.kind = kind;
    s.rect = rect;
    return s;
}

EditorPatch patch(NormRect rect)
{
    EditorPatch p;
    p.rect = rect;
    return p;
}

// A 100 × 100 image rectangle at the origin: view points read as percent of the picture.
const QRectF r(0, 0, 100, 100);

}  // namespace

TEST(EditorHitTest, ShapeIndexFindsTheTopmostZoneByItsShape)
{
    // The ellipse is centred on (40, 40) with radius 20. (40, 20) lies on its rim, while (21, 21)
    // gives 2 × (19 / 20)² ≈ 1.8 > 1 and so falls through to the rectangle.
    const std::vector<RedactShape> shapes{
        zone(RedactShape::Kind::rect, {0.1, 0.1, 0.6, 0.6}),     // 0: under everything
        zone(RedactShape::Kind::ellipse, {0.2, 0.2, 0.4, 0.4}),  // 1: above it
        zone(RedactShape::Kind::ellipse, {0.8, 0.8, 0.0, 0.1}),  // 2: flat ellipse
    };
    struct Case {
        const char* name;
        QPointF p;
        std::optional<int> expected;
    };
    // Rectangles include their left and top edges but not their right and bottom ones, which 0.1 +
    // 0.6 puts at 70.
    const Case cases[] = {
        {"centre of the ellipse", {40, 40}, 1},
        {"ellipse box corner falls through to the rectangle", {21, 21}, 0},
        {"on the ellipse's rim counts", {40, 20}, 1},
        {"left edge of a rectangle is inside", {10, 50}, 0},
        {"top edge of a rectangle is inside", {50, 10}, 0},
        {"right edge is outside", {70, 50}, std::nullopt},
        {"bottom edge is outside", {50, 70}, std::nullopt},
        {"a flat ellipse is never hit", {80, 85}, std::nullopt},
        {"outside the picture", {-5, 40}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(H::shapeIndex(shapes, c.p, r), c.expected);
    }
    EXPECT_EQ(H::shapeID(shapes, {40, 40}, r), shapes[1].id);
}

TEST(EditorHitTest, AnEmptyImageRectangleHitsNothing)
{
    const std::vector<RedactShape> shapes{zone(RedactShape::Kind::rect, {0, 0, 1, 1})};
    // A zero-size image rectangle maps no point onto the picture, even for zones that cover all of
    // it.
    EXPECT_EQ(H::shapeIndex(shapes, {0, 0}, QRectF(0, 0, 0, 0)), std::nullopt);
    EXPECT_EQ(H::objectID(shapes, {patch({0, 0, 1, 1})}, {0, 0}, QRectF(5, 5, 0, 0)), std::nullopt);
}

TEST(EditorHitTest, ClonePatchesLieAboveEveryZone)
{
    const std::vector<RedactShape> shapes{zone(RedactShape::Kind::rect, {0, 0, 1, 1})};
    const std::vector<EditorPatch> patches{patch({0.1, 0.1, 0.5, 0.5}), patch({0.3, 0.3, 0.5, 0.5})};
    // (40, 40) lies in both patches, 10…60 and 30…80, and the later one wins. (90, 10) misses both
    // and reaches the zone.
    EXPECT_EQ(H::objectID(shapes, patches, {40, 40}, r), patches[1].id);  // later patch on top
    EXPECT_EQ(H::objectID(shapes, patches, {20, 20}, r), patches[0].id);
    EXPECT_EQ(H::objectID(shapes, patches, {90, 10}, r), shapes[0].id);
}

TEST(EditorHitTest, ClickSelection)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    struct Case {
        const char* name;
        QSet<QUuid> before;
        std::optional<QUuid> hit;
        bool additive;
        QSet<QUuid> expected;
    };
    // A plain click replaces the selection with the hit, or empties it on a miss. An additive
    // click toggles the hit and leaves a miss alone.
    const Case cases[] = {
        {"empty click clears", {a, b}, std::nullopt, false, {}},
        {"additive empty click keeps", {a, b}, std::nullopt, true, {a, b}},
        {"plain click on one of several keeps only it", {a, b}, a, false, {a}},
        {"plain click on another selects it alone", {a}, c, false, {c}},
        {"additive click adds", {a}, b, true, {a, b}},
        {"additive click on a selected one removes it", {a, b}, b, true, {a}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(H::clickSelection(k.before, k.hit, k.additive), k.expected);
    }
}

TEST(EditorHitTest, HandleHitTakesTheFirstHandleInOrderWithinReach)
{
    const QRectF big(0, 0, 1000, 1000);
    const NormRect n{0.1, 0.1, 0.2, 0.2};  // corners at 100 and 300 view points
    EXPECT_EQ(H::handleHit({100, 100}, n, big), EditorHandle::tl);
    // Reach is measured from the handle point (300, 300) and lies between 11 and 11.5 points.
    EXPECT_EQ(H::handleHit({311, 300}, n, big), EditorHandle::br);   // 11 points away: within reach
    EXPECT_EQ(H::handleHit({311.5, 300}, n, big), std::nullopt);     // just beyond
    EXPECT_EQ(H::handleHit({300, 200}, n, big), EditorHandle::r);
    // On a small zone the handles overlap; the earlier one in order wins.
    const NormRect tiny{0.5, 0.5, 0.01, 0.01};  // 10 points wide
    // The tiny zone's handles all sit within 500…510, so several are in reach of each point
    // checked and order alone decides.
    EXPECT_EQ(H::handleHit({505, 500}, tiny, big), EditorHandle::tl);
    // Nearer to tr and r, but t comes first and is within reach.
    EXPECT_EQ(H::handleHit({512, 505}, tiny, big), EditorHandle::t);
}

TEST(EditorHitTest, DragThresholdIsFourPoints)
{
    // Exactly 4 points counts as a drag. (3, 2) is √13 ≈ 3.6 and (−3, −4) is 5.
    EXPECT_FALSE(H::beyondDragThreshold({10, 10}, {13, 12}));  // 3.6 points
    EXPECT_TRUE(H::beyondDragThreshold({10, 10}, {14, 10}));
    EXPECT_TRUE(H::beyondDragThreshold({10, 10}, {7, 6}));     // 5 points
}
