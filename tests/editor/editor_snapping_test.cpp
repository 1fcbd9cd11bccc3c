/*
 * Checks how a moving zone or point snaps onto the edges and centres of other zones. bestSnap
 * returns the signed offset, target − value, of the closest pair within the tolerance. snapped and
 * snapPoint apply such offsets per axis with a tolerance in view points, so the same normalised
 * gap snaps or not depending on the zoom.
 */
#include "editor/editor_snapping.h"

#include <gtest/gtest.h>

using namespace zembra;
namespace S = zembra::EditorSnapping;

namespace {

RedactShape zone(NormRect rect)
{
    RedactShape s;
    s.rect = rect;
    return s;
}

}  // namespace

TEST(EditorSnapping, BestSnapPrefersTheNearestThenTheEarlierValueThenTheEarlierTarget)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        std::vector<double> targets;
        double tol;
        std::optional<double> expected;
    };
    // 0.5 to 0.52 and 0.9 to 0.88 are both 0.02 apart, so the earlier value decides. In the last
    // case 0.53 only ties 0.47, and 0.51 replaces it.
    const Case cases[] = {
        {"nothing within reach", {0.1}, {0.5}, 0.05, std::nullopt},
        {"exactly at the tolerance counts", {0.25}, {0.5}, 0.25, 0.25},
        {"nearest wins", {0.1, 0.5, 0.9}, {0.52, 0.88}, 0.05, 0.02},
        {"tie between values: the earlier value", {0.1, 0.5}, {0.13, 0.53}, 0.05, 0.03},
        {"tie between targets: the earlier target", {0.5}, {0.52, 0.48}, 0.05, 0.02},
        {"a later pair only replaces when strictly nearer", {0.5}, {0.47, 0.53, 0.51}, 0.05, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = S::bestSnap(c.values, c.targets, c.tol);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-12);
        }
    }
}

TEST(EditorSnapping, SnappedMovesARectangleOntoAnotherZonesEdgesWithoutResizing)
{
    const RedactShape other = zone({0.5, 0.5, 0.2, 0.2});  // x 0.5 / 0.6 / 0.7
    const RedactShape moving = zone({0, 0, 0.1, 0.1});
    const std::vector<RedactShape> shapes{moving, other};
    const QRectF r(0, 0, 1000, 1000);  // 7 points = 0.007

    // Left edge 0.005 from the other's left, top 0.006 from its bottom: both snap.
    const NormRect got = S::snapped({0.495, 0.706, 0.1, 0.1}, shapes, moving.id, r);
    EXPECT_NEAR(got.x, 0.5, 1e-12);
    EXPECT_NEAR(got.y, 0.7, 1e-12);
    EXPECT_EQ(got.width, 0.1);
    EXPECT_EQ(got.height, 0.1);

    // 8 points away: free.
    const NormRect free = S::snapped({0.508, 0.2, 0.1, 0.1}, shapes, moving.id, r);
    EXPECT_EQ(free.x, 0.508);

    // The same distances on a zoomed picture (twice the points) fall outside the tolerance.
    const NormRect zoomed = S::snapped({0.495, 0.2, 0.1, 0.1}, shapes, moving.id, QRectF(0, 0, 2000, 2000));
    // Here 0.005 is 10 points, beyond the 7-point reach.
    EXPECT_EQ(zoomed.x, 0.495);
}

TEST(EditorSnapping, AZoneNeverSnapsToItself)
{
    const RedactShape self = zone({0.3, 0.3, 0.2, 0.2});
    const QRectF r(0, 0, 1000, 1000);
    // Because self.id is excluded, 0.302 does not snap to the zone's own left edge at 0.3.
    EXPECT_EQ(S::snapPoint({0.302, 0.498}, {self}, self.id, r), QPointF(0.302, 0.498));
    const RedactShape other = zone({0.6, 0.1, 0.1, 0.1});  // x 0.6 / 0.65 / 0.7; y 0.1 / 0.15 / 0.2
    // x lands on the other zone's centre, 0.65, which is 3 points away. y is far from 0.1, 0.15
    // and 0.2, so it stays.
    const QPointF p = S::snapPoint({0.653, 0.498}, {self, other}, self.id, r);
    EXPECT_NEAR(p.x(), 0.65, 1e-12);
    EXPECT_EQ(p.y(), 0.498);
}
