/*
 * Tests the placement maths for comment pins: the square a pin draws at a normalised point, where
 * a floating view sits beside a pin inside its container, and how tall comment text measures when
 * wrapped at a width. Each case checks one pure function call, with no state shared between cases.
 */
#include "editor/comment_pin_geometry.h"
#include "editor/comment_pin_math.h"

#include <gtest/gtest.h>

using namespace zembra;
namespace geo = zembra::CommentPinGeometry;

TEST(CommentPinGeometry, APinStandsOnItsPointAsItsBottomLeftCorner)
{
    const QRectF r(100, 50, 400, 800);
    // Point (0.5, 0.5) in (100, 50, 400, 800) lands at (100 + 200, 50 + 400) = (300, 450); the
    // 28-point square rises from there to (300, 422)–(328, 450).
    const QRectF square = geo::pinSquare(0.5, 0.5, r);
    EXPECT_EQ(square, QRectF(QPointF(300, 422), QPointF(328, 450)));
    EXPECT_TRUE(square.contains(QPointF(327.5, 449)));
    EXPECT_FALSE(square.contains(QPointF(329, 449))) << "just right of the pin";
    EXPECT_FALSE(square.contains(QPointF(310, 451))) << "below the point";
}

TEST(CommentPinGeometry, FloatingViewsSitBesideThePinInsideTheContainer)
{
    // Pin position and container size are in container points; centre is the expected centre of a
    // view of the given size.
    struct Case {
        const char* name;
        QPointF pin;
        QSizeF size;
        QSizeF container;
        QPointF centre;
    };
    const QSizeF capsule(280, 60);
    // Worked rows: pin x 700 is past 0.6 of 1000, so the view goes left of it, 12 clear plus half
    // its 280 width; y 286 is the pin's 300 less 14. Near the top, the centre stays at least 30
    // (half of 60) plus 8 down, giving 38. The 340 × 360 view on a 200 × 200 container cannot fit,
    // so it takes the lower bounds 170 + 8 and 180 + 8.
    const Case cases[] = {
        {"right half beyond 0.6: on the left", {700, 300}, capsule, {1000, 800}, {700 - 12 - 140, 286}},
        {"left of 0.6: on the right", {500, 300}, capsule, {1000, 800}, {500 + 40 + 140, 286}},
        {"near the top: kept half a height plus 8 down", {100, 20}, capsule, {1000, 800}, {280, 38}},
        {"near the bottom: kept inside", {100, 799}, capsule, {1000, 800}, {280, 800 - 30 - 8}},
        {"right edge: pushed back in", {530, 300}, {340, 360}, {900, 800}, {900 - 170 - 8, 286}},
        {"container narrower than the view: at the lower bound", {10, 100}, {340, 360}, {200, 200}, {178, 188}},
        {"unmeasured container: on the right, lower bounds", {900, 300}, capsule, {0, 0}, {148, 38}},
    };
    // The row name is streamed so a failure says which placement rule broke.
    for (const Case& c : cases)
        EXPECT_EQ(geo::floatingAnchor(c.pin, c.size, c.container), c.centre) << c.name;
}

TEST(CommentPinMath, MeasuredHeightCountsWrappedAndTrailingEmptyLines)
{
    const QFont font = CommentPinMath::font();
    const double lh = CommentPinMath::lineHeight();
    ASSERT_GT(lh, 0);
    // 194 is the wrap width used throughout; a short word gives one line, within 10% of
    // lineHeight.
    const double one = CommentPinMath::measuredTextHeight(QStringLiteral("Hi"), 194, font);
    EXPECT_NEAR(one, lh, lh * 0.1);
    EXPECT_NEAR(CommentPinMath::measuredTextHeight(QString(), 194, font), one, 0.01) << "empty measures one line";
    EXPECT_NEAR(CommentPinMath::measuredTextHeight(QStringLiteral("Hi\n"), 194, font), 2 * one, 0.01)
        << "a trailing line break counts its empty line";
    EXPECT_NEAR(CommentPinMath::measuredTextHeight(QStringLiteral("a\nb\nc"), 194, font), 3 * one, 0.01);
    // 40 repeats of "word " are 200 characters, more than three lines at 194 points; the narrower
    // 100-point width must wrap into still more lines.
    const QString longText = QStringLiteral("word ").repeated(40);
    EXPECT_GT(CommentPinMath::measuredTextHeight(longText, 194, font), 3 * one) << "wraps at the width";
    EXPECT_GT(CommentPinMath::measuredTextHeight(longText, 100, font),
              CommentPinMath::measuredTextHeight(longText, 194, font));
}
