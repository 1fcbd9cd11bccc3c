/*
 * Checks the gallery's screen drag-and-drop arithmetic and the autoscroll used while dragging;
 * only payload resolution needs a library on disk. A zone is a gap in a flow's full screen order:
 * the left half of screen i's card is zone i, its right half is zone i + 1, and the count of
 * screens is the end. The same zones feed reordered, zoneInRow and placeholderIndex.
 */
#include "gallery/gallery_autoscroll.h"
#include "gallery/screen_drop.h"
#include "library/flow_library.h"
#include "library/library_harness.h"
#include "app/shell_fixture.h"

#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// Splits a string into one-letter names, so "ACBD" stands for the flow A, C, B, D.
std::vector<QString> names(const QString& letters)
{
    std::vector<QString> out;
    for (const QChar c : letters)
        out.push_back(QString(c));
    return out;
}

}  // namespace

TEST(ScreenDrop, ReorderArithmetic)
{
    struct Case {
        const char* what;
        QSet<QString> carried;
        int zone;
        QString order;
    };
    // Carried names leave the flow and come back in flow order at the gap before the zone's
    // screen. Zone 2 with {A, D} is the gap before C, the survivors are B C, and the result is
    // BADC.
    const std::vector<Case> cases = {
        {"down past itself, onto D's left half", {"B"}, 3, "ACBD"},
        {"to the front", {"B"}, 0, "BACD"},
        {"to the end", {"B"}, 4, "ACDB"},
        {"onto its own left half", {"B"}, 1, "ABCD"},
        {"onto its own right half", {"B"}, 2, "ABCD"},
        {"two carried, to the end, in flow order", {"D", "B"}, 4, "ACBD"},
        {"two carried, to the front", {"C", "D"}, 0, "CDAB"},
        {"two carried around the zone", {"A", "D"}, 2, "BADC"},
        {"a zone past the end is the end", {"A"}, 9, "BCDA"},
        {"nothing of this flow carried", {"X"}, 1, "ABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScreenDrop::reordered(names("ABCD"), c.carried, c.zone), names(c.order));
    }
}

TEST(ScreenDrop, ZonesAndCarriedScreens)
{
    // The zone is the card's index on its left half and index plus one from its midpoint on. With
    // width 100, x 49.9 gives 2 and x 50 gives 3.
    EXPECT_EQ(ScreenDrop::zoneOnCard(2, 0, 100), 2);
    EXPECT_EQ(ScreenDrop::zoneOnCard(2, 49.9, 100), 2);
    EXPECT_EQ(ScreenDrop::zoneOnCard(2, 50, 100), 3);

    const ScreenID a{"f", "01.png"}, b{"f", "02.png"}, c{"f", "03.png"};
    EXPECT_EQ(ScreenDrop::carried(a, {a, b}), (QSet<ScreenID>{a, b}));
    EXPECT_EQ(ScreenDrop::carried(c, {a, b}), QSet<ScreenID>{c}) << "an unselected card goes alone";
    EXPECT_EQ(ScreenDrop::carried(a, {a}), QSet<ScreenID>{a});
    // Folder and filename are joined by a bar, the form resolvePayload reads back.
    EXPECT_EQ(ScreenDrop::payloadText({"a/b/c", "03.png"}), "a/b/c|03.png");
}

TEST(ScreenDrop, PayloadResolvesOnlyScreensOfThisLibrary)
{
    TempLibrary lib;
    TempLibrary other;
    lib.addFlow("shop/cart/pay", "Pay", QStringLiteral("Shop"), QStringLiteral("Cart"), 2);
    other.addFlow("bank/home/login", "Login", QStringLiteral("Bank"), QStringLiteral("Home"), 1);
    TestSettings settings(lib.root());
    FlowLibrary library(*settings, std::make_shared<SilentRecognizer>());

    EXPECT_EQ(ScreenDrop::resolvePayload(library, "shop/cart/pay|01.png"), (ScreenID{"shop/cart/pay", "01.png"}));
    // Only a bare folder of one of this library's flows plus a filename resolves. Parent steps,
    // absolute paths, other libraries, empty parts and a missing bar all give nothing.
    const QStringList hostile = {
        "../x|y",
        "shop/cart/pay|../../../etc/passwd",
        "shop/cart/../cart/pay|01.png",
        lib.root() + "/shop/cart/pay|01.png",
        "/etc|passwd",
        other.root() + "/bank/home/login|01.png",
        "bank/home/login|01.png",  // another library's folder
        "shop/cart/pay|",
        "|01.png",
        "shop/cart/pay",
        "",
    };
    for (const QString& text : hostile)
        EXPECT_FALSE(ScreenDrop::resolvePayload(library, text)) << text.toStdString();
}

TEST(GalleryAutoscroll, StepFunction)
{
    namespace A = GalleryAutoscroll;
    struct Case {
        double d;
        double extent;
        double movement;
    };
    // Inside the 38-point near zone the step is -((38 - d) * 0.55 + 2), held to 48: d = -200 would
    // give 132.9. The far side mirrors this past extent - 38, which is 462 here.
    const std::vector<Case> cases = {
        {38, 500, 0},                           // exactly at the zone's edge: outside the near zone
        {100, 500, 0},                          // the middle
        {37, 500, -(1 * 0.55 + 2)},             // just inside the near zone
        {0, 500, -(38 * 0.55 + 2)},             // at the edge: 22.9
        {-38, 500, -(76 * 0.55 + 2)},           // the outer border of the zone: 43.8
        {-200, 500, -48},                       // capped
        {462, 500, 0},                          // exactly the far limit
        {463, 500, 1 * 0.55 + 2},
        {500, 500, 38 * 0.55 + 2},
        {38, 76, 0},                            // zones meet: the far limit is 38 too
        {30, 60, -(8 * 0.55 + 2)},              // zones overlap: the near zone wins
    };
    for (const Case& c : cases)
        EXPECT_NEAR(A::step(c.d, c.extent), c.movement, 1e-9) << c.d << " in " << c.extent;

    // An excess of one point does not make a view scrollable; an excess of 1.5 does.
    EXPECT_FALSE(A::scrollable(101, 100));
    EXPECT_TRUE(A::scrollable(101.5, 100));
    // Origin plus step is held between 0 and content minus viewport. Content shorter than the
    // viewport pins the origin at 0.
    EXPECT_DOUBLE_EQ(A::nextOrigin(10, -22.9, 1000, 400), 0);
    EXPECT_DOUBLE_EQ(A::nextOrigin(590, 22.9, 1000, 400), 600);
    EXPECT_DOUBLE_EQ(A::nextOrigin(0, 5, 300, 400), 0);
}

TEST(GalleryAutoscroll, PicksTheSmallestScrollableViewPerAxis)
{
    namespace A = GalleryAutoscroll;
    const std::vector<A::View> views = {
        {QRectF(0, 0, 1000, 800), QSizeF(1000, 5000)},   // the library's list: vertical only
        {QRectF(0, 300, 1000, 250), QSizeF(3000, 250)},  // a band's row: horizontal only
        {QRectF(0, 600, 1000, 150), QSizeF(1000, 150.5)},  // within a point: never scrolled
        {QRectF(0, 300, 1000, 250), QSizeF(3000, 250)},  // same size as the row, listed later
    };
    // Near the bottom right of a band's row both axes scroll, each its own view.
    EXPECT_EQ(A::pick(views, QPointF(990, 540), true), 0u);
    // The list cannot scroll sideways because its content is as wide as its view, and the row wins
    // over its later twin of the same size.
    EXPECT_EQ(A::pick(views, QPointF(990, 540), false), 1u);
    // Within the zone outside a view still counts; further out nothing does.
    EXPECT_EQ(A::pick(views, QPointF(1030, 400), false), 1u);
    EXPECT_FALSE(A::pick(views, QPointF(1100, 400), false));
    EXPECT_FALSE(A::pick(views, QPointF(500, 100), false));
}

TEST(ScreenDrop, ZoneUnderThePointerAndWhereThePlaceholderOpens)
{
    // Cards of screens 0, 2 and 3 (screen 1 filtered out), 100 wide with gaps of 20.
    const std::vector<ScreenDrop::RowCard> row = {{0, 28, 100}, {2, 148, 100}, {3, 268, 100}};
    struct Case {
        double x;
        int zone;
    };
    // Zones use screen numbers, not row positions. Card 0 ends at 128 with its midpoint at 78, and
    // its right half, zone 1, reaches across the gap to 147; hidden screen 1 gets no zone of its
    // own. Past the last card the count, 5, is returned.
    for (const Case& c : std::vector<Case>{{0, 0}, {77, 0}, {78, 1}, {147, 1}, {150, 2}, {200, 3}, {330, 4}, {900, 5}})
        EXPECT_EQ(ScreenDrop::zoneInRow(row, c.x, 5, 20), c.zone) << c.x;
    EXPECT_EQ(ScreenDrop::zoneInRow({}, 40, 0, 20), 0) << "an empty flow takes drops at its start";

    std::vector<ScreenRef> screens(4);
    for (int i = 0; i < 4; ++i)
        screens[i].filename = QStringLiteral("0%1.%2").arg(i + 1).arg(i == 1 ? "mov" : "png");
    const SearchHits none;
    // Stills only: 01, 03, 04 shown; 03 carried out of this band.
    EXPECT_EQ(ScreenDrop::placeholderIndex(screens, "f", none, MediaFilter::images, {"03.png"}, 0), 0);
    EXPECT_EQ(ScreenDrop::placeholderIndex(screens, "f", none, MediaFilter::images, {"03.png"}, 3), 1);
    EXPECT_EQ(ScreenDrop::placeholderIndex(screens, "f", none, MediaFilter::images, {"03.png"}, 4), 2);
    EXPECT_EQ(ScreenDrop::placeholderIndex(screens, "f", none, MediaFilter::all, {}, 4), 4);
}
