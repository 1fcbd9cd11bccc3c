/*
 * Checks SidebarReorder, which decides, for a drag and a pointer height over a row, whether the
 * row accepts the drag, which indicator it shows and which Drop it applies. Categories move
 * between category rows or onto the end strip. Flows land only in a category, either before a flow
 * or at the category's end.
 */
#include "gallery/sidebar_reorder.h"

#include <gtest/gtest.h>

using namespace zembra;
using Drop = SidebarReorder::Drop;

namespace {

const SidebarDrag none;
// startCategory gives an optional drag; Travel is a category it accepts, so the value is taken
// directly.
const SidebarDrag category = *SidebarReorder::startCategory(QStringLiteral("Travel"));
const SidebarDrag flow = SidebarReorder::startFlow(QStringLiteral("app/travel/book"), QStringLiteral("Travel"));

}  // namespace

TEST(SidebarReorder, UncategorizedIsNeverDragged)
{
    EXPECT_FALSE(SidebarReorder::startCategory(QStringLiteral("Uncategorized")));
    EXPECT_EQ(category.category, QStringLiteral("Travel"));
    EXPECT_EQ(flow.flow->category, QStringLiteral("Travel"));
}

TEST(SidebarReorder, CategoryRows)
{
    struct Case {
        const char* what;
        SidebarDrag drag;
        std::optional<QString> next;
        double y;
        std::optional<QString> indicator;
        Drop drop;
    };
    const QString end = SidebarReorder::endMarker();
    // Over row Maps with next row Shop, a y below 15 targets Maps, and 15 or more targets Shop, or
    // the end when Maps is last. A Drop lists the kind, the dragged name, the row to go before
    // (none for the end) and the target category.
    const std::vector<Case> cases = {
        {"category, upper zone: before this row", category, "Shop", 0, "Maps", {Drop::Kind::category, "Travel", "Maps", {}}},
        {"category, just above the threshold", category, "Shop", 14.9, "Maps", {Drop::Kind::category, "Travel", "Maps", {}}},
        {"category, at the threshold: before the next", category, "Shop", 15, "Shop",
         {Drop::Kind::category, "Travel", "Shop", {}}},
        {"category, lower zone of the last row: the end", category, std::nullopt, 20, end,
         {Drop::Kind::category, "Travel", std::nullopt, {}}},
        {"flow, anywhere: to the end of this category", flow, "Shop", 3, SidebarReorder::intoMarker("Maps"),
         {Drop::Kind::flow, "app/travel/book", std::nullopt, "Maps"}},
        {"no sidebar drag", none, "Shop", 3, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Category rows accept any active drag, flows as well as categories.
        EXPECT_EQ(SidebarReorder::acceptsOnCategory(c.drag), c.drag.active());
        EXPECT_EQ(SidebarReorder::categoryIndicator(c.drag, "Maps", c.next, c.y), c.indicator);
        EXPECT_EQ(SidebarReorder::dropOnCategory(c.drag, "Maps", c.next, c.y), c.drop);
    }
}

TEST(SidebarReorder, FlowRowsTakeOnlyFlows)
{
    struct Case {
        const char* what;
        SidebarDrag drag;
        std::optional<QString> next;
        double y;
        std::optional<QString> indicator;
        Drop drop;
    };
    // Over flow rows the split is at 14: 13.9 goes before this row and 14 before the next. Below
    // the last flow, the indicator marks after this row while the drop goes to the end of Maps.
    const std::vector<Case> cases = {
        {"upper zone: before this flow", flow, "a/b/next", 13.9, "a/b/row", {Drop::Kind::flow, "app/travel/book", "a/b/row", "Maps"}},
        {"lower zone: before the next flow", flow, "a/b/next", 14, "a/b/next",
         {Drop::Kind::flow, "app/travel/book", "a/b/next", "Maps"}},
        {"lower zone of the category's last flow: after it", flow, std::nullopt, 20,
         SidebarReorder::afterMarker("a/b/row"), {Drop::Kind::flow, "app/travel/book", std::nullopt, "Maps"}},
        {"a category is refused", category, "a/b/next", 2, std::nullopt, {}},
        {"no sidebar drag", none, "a/b/next", 2, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SidebarReorder::acceptsOnFlow(c.drag), c.drag.flow.has_value());
        EXPECT_EQ(SidebarReorder::flowIndicator(c.drag, "a/b/row", c.next, c.y), c.indicator);
        EXPECT_EQ(SidebarReorder::dropOnFlow(c.drag, "a/b/row", "Maps", c.next, c.y), c.drop);
    }
}

TEST(SidebarReorder, EndStripTakesOnlyCategories)
{
    EXPECT_TRUE(SidebarReorder::acceptsOnEnd(category));
    EXPECT_EQ(SidebarReorder::endIndicator(category), SidebarReorder::endMarker());
    EXPECT_EQ(SidebarReorder::dropOnEnd(category), (Drop{Drop::Kind::category, "Travel", std::nullopt, {}}));
    for (const SidebarDrag& refused : {flow, none}) {
        EXPECT_FALSE(SidebarReorder::acceptsOnEnd(refused));
        EXPECT_FALSE(SidebarReorder::endIndicator(refused));
        EXPECT_EQ(SidebarReorder::dropOnEnd(refused).kind, Drop::Kind::none);
    }
    // The marked values are of their documented lengths and never equal a name.
    EXPECT_EQ(SidebarReorder::endMarker().size(), 4);
    // The end marker is four characters long; the into and after markers add six and seven
    // characters to the name they are given.
    EXPECT_EQ(SidebarReorder::intoMarker("").size(), 6);
    EXPECT_EQ(SidebarReorder::afterMarker("").size(), 7);
}
