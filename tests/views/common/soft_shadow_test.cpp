#include "views/common/soft_shadow.h"

#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Alpha of the shadow at a point of the shape's coordinates.
int alphaAt(const SoftShadow& s, QPointF at)
{
    const qreal ratio = s.image.devicePixelRatio();
    const QPoint pixel(int((at.x() - s.origin.x()) * ratio), int((at.y() - s.origin.y()) * ratio));
    return qAlpha(s.image.pixel(pixel));
}

}  // namespace

TEST(SoftShadow, FadesOutPastTheShapesEdgeInsteadOfStoppingThere)
{
    QPainterPath box;
    box.addRect(10, 10, 60, 30);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const SoftShadow s = softShadow(box, 5, 0.22, ratio);
        ASSERT_FALSE(s.image.isNull());
        EXPECT_EQ(s.image.devicePixelRatio(), ratio);
        // Deep inside: the full 0.22; on the edge about half; a few points out a trace; the
        // image's own border nothing, so it blends without a seam.
        EXPECT_NEAR(alphaAt(s, {40, 25}), 0.22 * 255, 2);
        const int edge = alphaAt(s, {40, 39.9});
        EXPECT_NEAR(edge, 0.11 * 255, 6);
        const int outside = alphaAt(s, {40, 42});
        EXPECT_GT(outside, 0);
        EXPECT_LT(outside, edge);
        EXPECT_EQ(qAlpha(s.image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(s.image.pixel(s.image.width() - 1, s.image.height() / 2)), 0);
        EXPECT_EQ(qAlpha(s.image.pixel(s.image.width() / 2, s.image.height() - 1)), 0);
    }
}

TEST(SoftShadow, TheCacheMovesTheShadowOfTheSameShapeAndRemakesItForAnother)
{
    SoftShadowCache cache;
    QPainterPath box;
    box.addRoundedRect(0, 0, 80, 30, 6, 6);
    const SoftShadow first = cache.shadow(box, 5, 0.22, 1);
    const SoftShadow moved = cache.shadow(box.translated(25, 40), 5, 0.22, 1);
    EXPECT_EQ(moved.image.cacheKey(), first.image.cacheKey());
    EXPECT_EQ(moved.origin, first.origin + QPointF(25, 40));

    QPainterPath wider;
    wider.addRoundedRect(0, 0, 120, 30, 6, 6);
    const SoftShadow other = cache.shadow(wider, 5, 0.22, 1);
    EXPECT_NE(other.image.cacheKey(), first.image.cacheKey());
    EXPECT_GT(other.image.width(), first.image.width());
}
