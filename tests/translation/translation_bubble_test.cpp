#include "translation/translation_bubble.h"

#include <gtest/gtest.h>

using namespace zembra;

namespace {

// A text that wraps to the limit given, in lines 15 points high.
auto wrapping(qreal naturalWidth)
{
    return [naturalWidth](qreal limit) {
        const int lines = int(std::ceil(naturalWidth / limit));
        return QSizeF(std::min(naturalWidth, limit), 15.0 * lines);
    };
}

}  // namespace

TEST(TranslationBubble, WrapWidthFollowsTheBounds)
{
    const std::tuple<qreal, qreal> cases[] = {{400, 302}, {200, 166}, {100, 80}};
    for (const auto& [boundsWidth, limit] : cases) {
        const auto layout = TranslationBubble::layout(wrapping(1000), {20, 200, 40, 20}, {0, 0, boundsWidth, 400});
        EXPECT_EQ(layout.textWidthLimit, limit) << boundsWidth;
        EXPECT_LE(layout.rect.width(), limit + 18);
    }
    // Wider than the bounds: starts 4 points inside the left edge and runs past the right.
    const auto narrow = TranslationBubble::layout(wrapping(1000), {20, 200, 40, 20}, {0, 0, 100, 400});
    EXPECT_EQ(narrow.rect.left(), 4);
    EXPECT_GT(narrow.rect.right(), 100);
}

TEST(TranslationBubble, AboveWhenThereIsRoomElseBelow)
{
    const QRectF bounds(0, 0, 400, 800);
    const auto low = TranslationBubble::layout(wrapping(100), {150, 300, 100, 20}, bounds);
    EXPECT_TRUE(low.tailBelow);
    EXPECT_EQ(low.rect.bottom(), 299);  // 1 point clear of the line
    EXPECT_EQ(low.rect.size(), QSizeF(118, 31));
    EXPECT_EQ(low.tailX, 59);

    const auto top = TranslationBubble::layout(wrapping(100), {150, 2, 100, 20}, bounds);
    EXPECT_FALSE(top.tailBelow);
    EXPECT_EQ(top.rect.top(), 23);
}

TEST(TranslationBubble, StaysInsideTheBoundsWhileTheTailPointsAtTheLine)
{
    const QRectF bounds(0, 0, 400, 800);
    const auto left = TranslationBubble::layout(wrapping(100), {0, 300, 20, 20}, bounds);
    EXPECT_EQ(left.rect.left(), 4);
    EXPECT_EQ(left.tailX, 6);
    const auto right = TranslationBubble::layout(wrapping(100), {380, 300, 20, 20}, bounds);
    EXPECT_EQ(right.rect.right(), 396);
    // The drawn tail never comes closer to a corner than the radius plus the tail's width.
    const QPainterPath path = TranslationBubble::tailDownPath(left.rect.size(), left.tailX);
    const QRectF tip = path.boundingRect();
    EXPECT_EQ(tip.bottom(), left.rect.height());
    EXPECT_TRUE(path.contains(QPointF(17, left.rect.height() - 1)));  // the tip at radius + tail width
    EXPECT_FALSE(path.contains(QPointF(7, left.rect.height() - 1)));
}

TEST(TranslationBubble, ShortRectanglesKeepABodyOfTwoRadii)
{
    const QPainterPath path = TranslationBubble::tailDownPath({60, 10}, 30);
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 60, 18));  // body 12 high, the tail below the rectangle
    const QPainterPath up = TranslationBubble::path({60, 30}, 30, false);
    EXPECT_TRUE(up.contains(QPointF(30, 1)));     // the tail at the top
    EXPECT_FALSE(up.contains(QPointF(2, 1)));     // outside the rounded corner below the tail's level
    EXPECT_TRUE(up.contains(QPointF(30, 28)));
}
